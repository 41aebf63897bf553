// semring: the cycles of handing a token from one thread to the next through unnamed semaphores.
//
// T threads form a ring; each waits on its own semaphore and posts the next one, so a single
// token travels the ring, n times through every thread. Each thread's total runs from one common
// start to its own end; the average divides it by all T × n passes. With -v the program then
// prints which thread held the token, pass by pass. With -H every thread also records the latency
// of each hand-off it receives, and the program prints each thread's distribution at the end; -W K
// also names each thread's K longest hand-offs, each with its sender's stamp as its start.
//
//   semring [-n passes_per_thread] [-t threads] [-v] [-H] [-W worst] [-a]
//                                                -a puts each thread on a processor of its own
#include <semaphore.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cycle_counter.h"
#include "latency_distribution.h"
#include "latency_record.h"
#include "memory_fit.h"
#include "processor_placement.h"
#include "result_line.h"
#include "run_options.h"
#include "thread_start.h"
#include "trace_recorder.h"

namespace {

int passes_per_thread = 1000; // -n
int ring_size = 2;            // -t
int trace_on = 0;             // -v
int distribution_on = 0;      // -H
int worst_operations = 0;     // -W K: the K longest hand-offs of each thread named; implies -H
int place_threads = 0;        // -a: each ring thread on a processor of its own

// The counter reading that the token's sender took just before its post, for the receiver. Each
// in a cache line of its own: written by one thread, read by the next, and by no one else.
struct alignas(cache_line_bytes) HandoffStamp {
    CycleCount sent_at;
};

// Element i belongs to ring thread i.
NumberedThread* ring_threads;
sem_t* ring_semaphores;
CycleCount* stamps; // the common start stamp, then thread i's total
TraceRecorder trace;
HandoffStamp* handoff_stamps; // with -H
LatencyRecords latencies;     // with -H: thread i's hand-off latencies

// n passes that record each hand-off received: one counter reading per pass, taken when the wait
// returns, ends the hand-off received and starts the one passed on. The record's stores (and with -W
// the processor's load) follow the post, so they lie in the hand-off passed on, a few tens of cycles
// against its thousands, as the receiver wakes.
void pass_recording_handoffs(int passes, sem_t* own, sem_t* next, HandoffStamp& received_stamp,
                             HandoffStamp& passed_stamp, char mark, bool tracing, LatencySeries& series)
{
    for (int pass = 0; pass < passes; ++pass) {
        sem_wait(own);
        const CycleCount now = read_cycle_counter();
        // Read before the post: with two threads the receiver of this pass writes it next.
        const CycleCount sent_at = received_stamp.sent_at;
        passed_stamp.sent_at = now;
        if (tracing) {
            append(trace, mark);
        }
        sem_post(next);
        record_latency(series, now - sent_at, sent_at);
    }
}

// Ring thread i: waits on semaphore i and posts the next one, n times.
void* ring_thread(void* argument)
{
    const auto index = reinterpret_cast<std::uintptr_t>(argument);
    const auto threads = static_cast<std::uint64_t>(ring_size);
    // Room for the hexadecimal text of any int, and its terminator.
    char identity[sizeof(int) * 2 + 1];
    std::snprintf(identity, sizeof identity, "%X", static_cast<unsigned>(own_thread_number()));
    const char mark = identity[0];
    const bool tracing = trace_on != 0;
    const bool recording = distribution_on != 0;
    const int passes = passes_per_thread;
    const std::uint64_t next_index = (index + 1) % threads;
    sem_t* const own = &ring_semaphores[index];
    sem_t* const next = &ring_semaphores[next_index];

    // The last thread holds the only token, and every other thread is blocked until it passes it
    // on, so its one reading is the common start of all. The token it starts with counts as handed
    // over at that reading.
    if (index == threads - 1) {
        const CycleCount start = read_cycle_counter();
        for (std::uint64_t slot = 0; slot < threads; ++slot) {
            stamps[slot] = start;
        }
        if (recording) {
            handoff_stamps[index].sent_at = start;
        }
    }
    if (recording) {
        pass_recording_handoffs(passes, own, next, handoff_stamps[index], handoff_stamps[next_index], mark, tracing,
                                latencies.series[index]);
    } else {
        for (int pass = 0; pass < passes; ++pass) {
            sem_wait(own);
            if (tracing) {
                append(trace, mark);
            }
            sem_post(next);
        }
    }
    stamps[index] = read_cycle_counter() - stamps[index];
    return nullptr;
}

} // namespace

int main(int argc, char* argv[])
{
    read_run_options(argc, argv,
                     {value_option('n', &passes_per_thread), value_option('t', &ring_size), flag_option('v', &trace_on),
                      flag_option('H', &distribution_on),
                      value_option_implying('W', &worst_operations, &distribution_on),
                      flag_option('a', &place_threads)});
    apply_placement_option(place_threads);
    const auto threads = static_cast<std::uint64_t>(ring_size);
    const auto passes = static_cast<std::uint64_t>(passes_per_thread);
    if (trace_on) {
        trace = create_trace(threads * passes);
    }
    if (distribution_on) {
        latencies = create_latency_records(threads, passes, static_cast<std::uint64_t>(worst_operations));
        handoff_stamps = allocate_run_array<HandoffStamp>(threads, distribution_allocation_text);
        // Written now, so that no page fault falls inside a hand-off later.
        std::fill_n(handoff_stamps, threads, HandoffStamp{0});
    }
    ring_threads = allocate_run_array<NumberedThread>(threads, "ring allocation");
    ring_semaphores = allocate_run_array<sem_t>(threads, "ring allocation");
    stamps = allocate_run_array<CycleCount>(threads, "ring allocation");

    // Each semaphore exists before its thread, and all of them before the last thread, the only
    // one that can move first.
    for (std::uint64_t index = 0; index < threads; ++index) {
        if (sem_init(&ring_semaphores[index], 0, index == threads - 1 ? 1 : 0) != 0) {
            exit_with_error("semaphore init");
        }
        const int error = start_numbered_thread(ring_threads[index], ring_thread, reinterpret_cast<void*>(index));
        if (error != 0) {
            exit_with_error("thread create error", error);
        }
    }
    for (std::uint64_t index = 0; index < threads; ++index) {
        pthread_join(ring_threads[index].handle, nullptr);
    }
    for (std::uint64_t index = 0; index < threads; ++index) {
        sem_destroy(&ring_semaphores[index]);
    }
    delete[] ring_semaphores;

    const auto identity = [](std::uint64_t index) { return std::to_string(ring_threads[index].number); };
    for (std::uint64_t index = 0; index < threads; ++index) {
        print_result_line(identity(index), ";\ton semaphore - ", stamps[index], stamps[index] / threads / passes);
    }
    delete[] stamps;
    if (trace_on) {
        finish(trace);
    }
    if (distribution_on) {
        for (std::uint64_t index = 0; index < threads; ++index) {
            print_series_lines(latencies, index, identity(index));
        }
        delete[] handoff_stamps;
    }
    delete[] ring_threads;
    return 0;
}
