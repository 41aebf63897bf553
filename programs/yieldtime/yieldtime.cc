// yieldtime: the cycles of one sched_yield while two threads take turns on the processor.
//
// Two threads, released together by a barrier, each time one span around n yields, pause for
// 100 ms and print the span and the average per yield over both threads (total ÷ n ÷ 2). With -H
// each thread also records every yield, from the counter reading after the previous one (or the
// span's start) to the reading after it, and main prints each thread's distribution at the end;
// -W K also names each thread's K longest yields.
//
//   yieldtime [-n yields] [-H] [-W worst] [-a]     -a puts each thread on a processor of its own
#include <sched.h>

#include <string>

#include "cycle_counter.h"
#include "delay.h"
#include "latency_record.h"
#include "processor_placement.h"
#include "result_line.h"
#include "run_options.h"
#include "thread_pair.h"
#include "thread_start.h"

namespace {

int yields_per_thread = 1000; // -n
int distribution_on = 0;      // -H
int worst_operations = 0;     // -W K: the K longest yields of each thread named; implies -H
int place_threads = 0;        // -a: each thread on a processor of its own

// Each thread's yield cycles, with -H; element i is recorded by thread i of the pair.
LatencyRecords latencies;

// n yields, each timed from the reading after the previous one: one counter reading per yield.
// Every instruction of the loop lies in some yield's interval: the stores after a reading (and with
// -W the processor's load) fall into the next yield's, a few tens of cycles against a yield's thousands.
void record_yields(unsigned yields, CycleCount start, LatencySeries& series)
{
    CycleCount previous = start;
    for (unsigned yield = 0; yield < yields; ++yield) {
        sched_yield();
        const CycleCount now = read_cycle_counter();
        record_latency(series, now - previous, previous);
        previous = now;
    }
}

// One measuring thread: the span of n yields, then its result line 100 ms later.
void* yield_thread(void* argument)
{
    const std::uint64_t index = pair_index(argument);
    pthread_barrier_wait(&start_barrier);
    const unsigned yields = static_cast<unsigned>(yields_per_thread);
    const bool recording = distribution_on != 0;
    const CycleCount start = read_cycle_counter();
    if (recording) {
        record_yields(yields, start, latencies.series[index]);
    } else {
        for (unsigned yield = 0; yield < yields; ++yield) {
            sched_yield();
        }
    }
    const CycleCount total = read_cycle_counter() - start;
    delay(100);
    const CycleCount average = (total / yields) >> 1;
    print_noted_result_line(latencies, index, std::to_string(own_thread_number()), "; on sched - ", total, average);
    return nullptr;
}

} // namespace

int main(int argc, char* argv[])
{
    read_run_options(argc, argv,
                     {value_option('n', &yields_per_thread), flag_option('H', &distribution_on),
                      value_option_implying('W', &worst_operations, &distribution_on),
                      flag_option('a', &place_threads)});
    apply_placement_option(place_threads);
    if (distribution_on) {
        latencies = create_latency_records(pair_size, static_cast<std::uint64_t>(yields_per_thread),
                                           static_cast<std::uint64_t>(worst_operations));
    }
    // These two failures are reported on standard output, without the error's description.
    if (init_start_barrier() != 0) {
        exit_with_message("barrier init error", LineEnd::none);
    }
    if (start_thread_pair(yield_thread) != 0) {
        exit_with_message("thread create error", LineEnd::none);
    }
    join_thread_pair();
    print_noted_distributions(latencies);
    return 0;
}
