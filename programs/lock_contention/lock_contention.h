// The run shared by the lock contention benchmarks (semlock, semnamed, mutexlock): two threads,
// released together by a barrier, each take and release one lock n times, timing every
// take-and-release on the cycle counter and yielding the processor after each release.
#pragma once

#include <sched.h>

#include <concepts>
#include <cstdint>
#include <string>

#include "cycle_counter.h"
#include "latency_record.h"
#include "processor_placement.h"
#include "result_line.h"
#include "run_options.h"
#include "thread_pair.h"
#include "thread_start.h"
#include "trace_recorder.h"

// Run settings, written by run_lock_contention before any thread exists.
extern int lock_cycles_per_thread; // -n
extern int trace_on;               // -v
extern int distribution_on;        // -H: every take-and-release recorded
extern int worst_operations;       // -W K: the K longest take-and-releases of each thread named; implies -H
extern int place_threads;          // -a: each contending thread on a processor of its own

// Which thread held the lock, in order; created with -v, appended to only by the lock's holder.
extern TraceRecorder trace;

// Each thread's take-and-release cycles, with -H; element i is recorded by thread i of the pair.
extern LatencyRecords latencies;

// A lock under test, chosen at compile time so that take and release are inlined into the
// measured interval: its set-up and tear-down around the run, the label of its result lines and
// the text with which a failed thread creation ends the run.
// clang-format 14 breaks a requires-expression's compound requirements over lines of their own.
// clang-format off
template <typename Lock>
concept ContendedLock = requires {
    { Lock::label } -> std::convertible_to<const char*>;
    { Lock::thread_create_text } -> std::convertible_to<const char*>;
    Lock::open();
    Lock::take();
    Lock::release();
    Lock::close();
};
// clang-format on

// One contending thread: after the barrier, n take-and-release cycles, each timed alone (and
// recorded with -H), with the yield outside the interval; then its result line with its own
// thread number.
template <ContendedLock Lock>
void* contention_thread(void* argument)
{
    const std::uint64_t index = pair_index(argument);
    pthread_barrier_wait(&start_barrier);
    const std::string identity = std::to_string(own_thread_number());
    const char mark = identity[0];
    // Local copies, so that the interval reads no setting from shared memory.
    const bool tracing = trace_on != 0;
    const bool recording = distribution_on != 0;
    LatencySeries* const series = recording ? &latencies.series[index] : nullptr;
    const int cycles = lock_cycles_per_thread;
    CycleCount total = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const CycleCount t0 = read_cycle_counter();
        Lock::take();
        if (tracing) {
            append(trace, mark);
        }
        Lock::release();
        const CycleCount t1 = read_cycle_counter();
        total += t1 - t0;
        if (recording) {
            record_latency(*series, t1 - t0, t0);
        }
        sched_yield();
    }
    print_noted_result_line(latencies, index, identity, Lock::label, total, total / static_cast<CycleCount>(cycles));
    return nullptr;
}

// A whole run: options "n:vHW:a", the trace with -v, the series with -H, barrier, lock, the two
// contending threads (each on a processor of its own with -a), the joins, the lock's tear-down, the
// trace line and, with -H, the distribution lines (and the -W worst lines) in the order of the
// result lines. Returns the exit status 0.
template <ContendedLock Lock>
int run_lock_contention(int argc, char* argv[])
{
    read_run_options(
        argc, argv,
        {value_option('n', &lock_cycles_per_thread), flag_option('v', &trace_on), flag_option('H', &distribution_on),
         value_option_implying('W', &worst_operations, &distribution_on), flag_option('a', &place_threads)});
    apply_placement_option(place_threads);
    const auto cycles = static_cast<std::uint64_t>(lock_cycles_per_thread);
    if (trace_on) {
        trace = create_trace(pair_size * cycles);
    }
    if (distribution_on) {
        latencies = create_latency_records(pair_size, cycles, static_cast<std::uint64_t>(worst_operations));
    }
    if (const int error = init_start_barrier(); error != 0) {
        exit_with_error("barrier init", error);
    }
    Lock::open();
    if (const int error = start_thread_pair(contention_thread<Lock>); error != 0) {
        exit_with_error(Lock::thread_create_text, error);
    }
    join_thread_pair();
    Lock::close();
    if (trace_on) {
        finish(trace);
    }
    print_noted_distributions(latencies);
    return 0;
}
