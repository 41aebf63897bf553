// Running the programs under SCHED_FIFO: the step in the child before exec, the probe that
// refuses a priority that cannot be had before anything runs, and reading back what a process got.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "machine_record.h"

// Put the calling thread (in a forked child: the whole process, and every thread it starts later
// inherits it) under SCHED_FIFO at priority. Returns 0 or the error number; async-signal-safe.
int enter_fifo_priority(int priority);

// Why a child of this process could not run under SCHED_FIFO at priority (out of range, or no
// right to it: no CAP_SYS_NICE and RLIMIT_RTPRIO below it, or a cgroup without real-time time),
// or none when it can. Tries it in a forked child, which exits at once.
std::optional<std::string> fifo_priority_refusal(int priority);

// What the kernel reports for pid's main thread (a zombie not yet reaped included), or none when
// no such process exists.
std::optional<SchedulingState> read_scheduling(pid_t pid);
