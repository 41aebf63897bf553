/*
 * Keeps the start barrier and the handles of its two threads; the barrier must be initialised
 * before the threads start, and joining presumes that both did.
 */
#include "thread_pair.h"

#include "thread_start.h"

pthread_barrier_t start_barrier;

namespace {

NumberedThread pair_threads[pair_size];

} // namespace

int init_start_barrier()
{
    return pthread_barrier_init(&start_barrier, nullptr, pair_size);
}

int start_thread_pair(void* (*body)(void*))
{
    // The index travels by value in the pointer itself, so no thread reads the loop variable.
    for (std::uintptr_t index = 0; index < pair_size; ++index) {
        if (const int error = start_numbered_thread(pair_threads[index], body, reinterpret_cast<void*>(index));
            error != 0) {
            return error;
        }
    }
    return 0;
}

void join_thread_pair()
{
    for (NumberedThread& thread : pair_threads) {
        pthread_join(thread.handle, nullptr);
    }
}
