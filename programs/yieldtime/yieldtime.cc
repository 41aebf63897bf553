// yieldtime: the cycles of one sched_yield while two threads take turns on the processor.
//
// Two threads, released together by a barrier, each time one span around n yields, pause for
// 100 ms and print the span and the average per yield over both threads (total ÷ n ÷ 2).
//
//   yieldtime [-n yields] [-a]     -a puts each thread on a processor of its own
#include <sched.h>

#include <string>

#include "cycle_counter.h"
#include "delay.h"
#include "processor_placement.h"
#include "result_line.h"
#include "run_options.h"
#include "thread_pair.h"
#include "thread_start.h"

namespace {

int yields_per_thread = 1000; // -n
int place_threads = 0;        // -a: each thread on a processor of its own

// One measuring thread: the span of n yields, then its result line 100 ms later.
void* yield_thread(void*)
{
    pthread_barrier_wait(&start_barrier);
    const unsigned yields = static_cast<unsigned>(yields_per_thread);
    const CycleCount start = read_cycle_counter();
    for (unsigned yield = 0; yield < yields; ++yield) {
        sched_yield();
    }
    const CycleCount total = read_cycle_counter() - start;
    delay(100);
    const CycleCount average = (total / yields) >> 1;
    print_result_line(std::to_string(own_thread_number()), "; on sched - ", total, average);
    return nullptr;
}

} // namespace

int main(int argc, char* argv[])
{
    read_run_options(argc, argv, {value_option('n', &yields_per_thread), flag_option('a', &place_threads)});
    if (place_threads) {
        enable_processor_placement(allowed_processors());
    }
    // These two failures are reported on standard output, without the error's description.
    if (init_start_barrier() != 0) {
        exit_with_message("barrier init error", LineEnd::none);
    }
    if (start_thread_pair(yield_thread) != 0) {
        exit_with_message("thread create error", LineEnd::none);
    }
    join_thread_pair();
    return 0;
}
