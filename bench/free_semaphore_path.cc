// The free path of semlock's timed interval measured alone: n times sem_wait and sem_post of a free
// unnamed semaphore between two counter readings, no contender, each interval recorded as semlock -H
// records it and followed by a yield outside it; then its distribution and histogram lines with the
// identity "free". With a companion, a second thread that only yields, each yield switches threads
// as it does between semlock's two threads on one processor, but nothing contends for the semaphore.
//
//   free_semaphore_path [operations [companion]]     default 100000, no companion (0)
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "cycle_counter.h"
#include "latency_distribution.h"
#include "latency_record.h"
#include "run_options.h"

namespace {

std::atomic<bool> measuring{true};

void* yield_while_measuring(void*)
{
    while (measuring.load(std::memory_order_relaxed)) {
        sched_yield();
    }
    return nullptr;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::uint64_t operations = argc > 1 ? std::strtoull(argv[1], nullptr, 0) : 100000;
    const bool companion = argc > 2 && std::atoi(argv[2]) != 0;
    LatencyRecords records = create_latency_records(1, operations);
    LatencySeries& series = records.series[0];
    sem_t semaphore;
    if (sem_init(&semaphore, 0, 1) != 0) {
        exit_with_error("semaphore init");
    }
    pthread_t companion_thread;
    if (companion) {
        if (const int error = pthread_create(&companion_thread, nullptr, yield_while_measuring, nullptr); error != 0) {
            exit_with_error("thread create error", error);
        }
    }
    for (std::uint64_t operation = 0; operation < operations; ++operation) {
        const CycleCount t0 = read_cycle_counter();
        sem_wait(&semaphore);
        sem_post(&semaphore);
        const CycleCount t1 = read_cycle_counter();
        record_latency(series, t1 - t0, t0);
        sched_yield();
    }
    if (companion) {
        measuring.store(false, std::memory_order_relaxed);
        pthread_join(companion_thread, nullptr);
    }
    sem_destroy(&semaphore);
    print_series_lines(records, 0, "free");
    return 0;
}
