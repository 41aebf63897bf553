// listmt: the seconds that the random list workload takes with one thread per operation.
//
// Fills a list with item_count values at random positions (untimed), then times item_count
// operations, each run by a thread of its own that holds list_mutex for the whole operation:
// about insert_probability of them insert a value at a random position and sleep 2 ms, the
// others search a value and sleep 1 ms when they find it. The timed span holds the creation of
// every thread, the operations and every join; the difference to listst is the cost of the
// threads and of handing the mutex on.
//
//   listmt [item_count [insert_probability]]     defaults 1000 and 0.1
#include <pthread.h>

#include <cstdint>

#include "cycle_counter.h"
#include "cycle_rate.h"
#include "delay.h"
#include "evaluation_time.h"
#include "memory_fit.h"
#include "run_options.h"
#include "run_settings.h"
#include "thread_start.h"
#include "value_list.h"
#include "workload_draws.h"
#include "workload_phases.h"

namespace {

// Guards value_list: every operation, sleep included, runs while holding it.
pthread_mutex_t list_mutex = PTHREAD_MUTEX_INITIALIZER;

// The operation's value travels in the thread argument itself.
void* value_argument(std::uint32_t value)
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(value));
}

std::uint32_t value_of(void* argument)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(argument));
}

void* inserter_thread(void* argument)
{
    pthread_mutex_lock(&list_mutex);
    insert_at_random_position(value_of(argument));
    pthread_mutex_unlock(&list_mutex);
    return nullptr;
}

void* searcher_thread(void* argument)
{
    pthread_mutex_lock(&list_mutex);
    search_value(value_of(argument));
    pthread_mutex_unlock(&list_mutex);
    return nullptr;
}

// A worker just joined can still count against the thread limit for a moment after the join,
// until the kernel has released it: with no worker left to wait for, a refused creation is
// retried after 1 ms sleeps, for at least a second, before the run gives up.
constexpr int retries_with_no_worker_left = 1000;

// Start the worker of operation index into thread_handles[index]. While the system refuses a
// new thread (thread limits, memory for stacks), wait for the earliest worker not yet joined
// and try again, so that no operation is dropped; with no worker left to wait for, the run ends
// with the system's error. joined counts the workers joined so far, in index order.
void start_worker(NumberedThread* thread_handles, std::uint32_t index, std::uint32_t& joined, TimedOperation operation)
{
    void* (*const body)(void*) = operation.is_insert ? inserter_thread : searcher_thread;
    int retries_left = retries_with_no_worker_left;
    for (;;) {
        const int error = start_numbered_thread(thread_handles[index], body, value_argument(operation.value));
        if (error == 0) {
            return;
        }
        if (joined < index) {
            pthread_join(thread_handles[joined].handle, nullptr);
            ++joined;
        } else if (retries_left > 0) {
            --retries_left;
            delay(1);
        } else {
            exit_with_error("thread create error", error);
        }
    }
}

} // namespace

int main(int argc, char* argv[])
{
    parse_run_arguments(argc, argv);
    fill_list(&list_mutex);
    const std::uint64_t rate = cycles_per_second();
    NumberedThread* const thread_handles = allocate_run_array<NumberedThread>(item_count, "thread handle allocation");

    const CycleCount start = read_cycle_counter();
    std::uint32_t joined = 0;
    for (std::uint32_t index = 0; index < item_count; ++index) {
        start_worker(thread_handles, index, joined, draw_operation());
    }
    for (; joined < item_count; ++joined) {
        pthread_join(thread_handles[joined].handle, nullptr);
    }
    const CycleCount end = read_cycle_counter();

    delete[] thread_handles;
    print_evaluation_time(end - start, rate);
    // Every worker has been joined: nothing can hold the mutex any more.
    pthread_mutex_destroy(&list_mutex);
    return 0;
}
