#include "thread_pair.h"

#include "thread_start.h"

pthread_barrier_t start_barrier;

namespace {

NumberedThread pair_threads[2];

} // namespace

int init_start_barrier()
{
    return pthread_barrier_init(&start_barrier, nullptr, 2);
}

int start_thread_pair(void* (*body)(void*))
{
    for (NumberedThread& thread : pair_threads) {
        if (const int error = start_numbered_thread(thread, body, nullptr); error != 0) {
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
