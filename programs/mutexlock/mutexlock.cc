// mutexlock: the cycles of one lock-and-unlock of a mutex contended by two threads.
//
// As semlock, with a default statically initialised mutex in place of the semaphore.
//
//   mutexlock [-n lock_cycles] [-v] [-H] [-W worst] [-a]
//       -H adds each thread's distribution of lock-and-unlock cycles, -W K names each
//       thread's K longest, -a puts each thread on a processor of its own
#include <pthread.h>

#include "lock_contention.h"

namespace {

pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;

// The mutex: static, so it needs neither set-up nor tear-down.
struct StaticMutex {
    static constexpr const char* label = "; on mutex - ";
    static constexpr const char* thread_create_text = "thread create";

    static void open() {}
    static void take() { pthread_mutex_lock(&mutex); }
    static void release() { pthread_mutex_unlock(&mutex); }
    static void close() {}
};

} // namespace

int main(int argc, char* argv[])
{
    return run_lock_contention<StaticMutex>(argc, argv);
}
