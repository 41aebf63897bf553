// The free path of semlock's timed interval measured alone: one thread, no contender, n times
// sem_wait and sem_post of a free unnamed semaphore between two counter readings, each interval
// recorded as semlock -H records it (the yield outside the interval included), then its
// distribution line and histogram line with the identity "free".
//
//   free_semaphore_path [operations]     default 100000
#include <sched.h>
#include <semaphore.h>

#include <cstdint>
#include <cstdlib>

#include "cycle_counter.h"
#include "latency_distribution.h"
#include "latency_record.h"
#include "run_options.h"

int main(int argc, char* argv[])
{
    const std::uint64_t operations = argc > 1 ? std::strtoull(argv[1], nullptr, 0) : 100000;
    LatencyRecords records = create_latency_records(1, operations);
    LatencySeries& series = records.series[0];
    sem_t semaphore;
    if (sem_init(&semaphore, 0, 1) != 0) {
        exit_with_error("semaphore init");
    }
    for (std::uint64_t operation = 0; operation < operations; ++operation) {
        const CycleCount t0 = read_cycle_counter();
        sem_wait(&semaphore);
        sem_post(&semaphore);
        const CycleCount t1 = read_cycle_counter();
        record_latency(series, t1 - t0);
        sched_yield();
    }
    sem_destroy(&semaphore);
    print_distribution_lines("free", series.values());
    return 0;
}
