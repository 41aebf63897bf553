// The frame of a signal ping-pong between two processes: the fork that makes the pair, and the
// result line that each of them prints.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include "cycle_counter.h"
#include "latency_record.h"

// This process and the one it signals.
struct SignalPair {
    pid_t self;
    pid_t peer;
    int place; // 0 in the parent, 1 in the child: which processor of a placement it takes
    // Shared by the two, where their distribution lines are printed: each takes it around its own
    // lines, which outgrow what one write to a pipe keeps whole (PIPE_BUF) and would otherwise
    // interleave with the peer's. None without distributions.
    pthread_mutex_t* output_lock = nullptr;
};

// Fork; the parent's peer is the child, the child's the parent, whose ID is taken before the fork
// (once the parent has ended, getppid() names another process). A failed fork ends the run with
// "fork error"; with lock_output, the output lock is made first, and when it cannot be had the run
// ends as one whose distributions cannot be had.
SignalPair fork_signal_pair(bool lock_output);

// Print "self -> peer", the total and the average per signal over both directions (total ÷ n ÷ 2);
// with a recorded series (latencies.threads 1), its distribution lines after it, all of them under
// the pair's output lock where it has one.
void print_signal_result(const SignalPair& pair, CycleCount total, int signals_per_process, LatencyRecords& latencies);
