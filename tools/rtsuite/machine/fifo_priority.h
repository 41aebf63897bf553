// The scheduling the programs run under: their processors and SCHED_FIFO entered in the child
// before its exec, the probe that refuses a priority that cannot be had before anything runs, and
// reading back what a process got.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "machine_record.h"

// Put the calling thread (in a forked child: the whole process, and every thread it starts later
// inherits it) under SCHED_FIFO at priority. Returns 0 or the error number; async-signal-safe.
int enter_fifo_priority(int priority);

// The affinity mask of these processors, made before a fork: the child allocates nothing.
cpu_set_t cpu_set_of(const std::vector<int>& cpus);

// In a forked child before its exec: the affinity mask and, where asked, SCHED_FIFO at priority.
// A step that fails ends the child with the step's name and status 126, which its run reports as
// its failure.
void enter_run_scheduling(const cpu_set_t& cpus, std::optional<int> priority);

// Why a child of this process could not run under SCHED_FIFO at priority (out of range, or no
// right to it: no CAP_SYS_NICE and RLIMIT_RTPRIO below it, or a cgroup without real-time time),
// or none when it can. Tries it in a forked child, which exits at once.
std::optional<std::string> fifo_priority_refusal(int priority);

// What the kernel reports for pid's main thread (a zombie not yet reaped included), or none when
// no such process exists.
std::optional<SchedulingState> read_scheduling(pid_t pid);

// What a started child runs under once it has replaced itself with its program (or ended), as the
// end of exec_done, the read end of a close-on-exec pipe whose other end only the child holds,
// tells; read at the deadline at the latest.
std::optional<SchedulingState> read_scheduling_after_exec(int exec_done, pid_t pid,
                                                          std::chrono::steady_clock::time_point deadline);
