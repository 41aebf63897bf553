// semlock: the cycles of one take-and-release of an unnamed semaphore contended by two threads.
//
// Two threads, released together by a barrier, each take and release one process-private
// semaphore n times, timing every take-and-release and yielding after each, and each prints its
// total and its average. With -v the program then prints which thread held the semaphore, in order.
//
//   semlock [-n lock_cycles] [-v] [-H] [-W worst] [-a]
//       -H adds each thread's distribution of take-and-release cycles, -W K names each
//       thread's K longest, -a puts each thread on a processor of its own
#include <semaphore.h>

#include "lock_contention.h"

namespace {

sem_t semaphore;

// The semaphore used as a lock: 1 free, 0 held.
struct UnnamedSemaphore {
    static constexpr const char* label = "; on semaphore - ";
    static constexpr const char* thread_create_text = "thread create error";

    static void open()
    {
        if (sem_init(&semaphore, 0, 1) != 0) {
            exit_with_error("semaphore init");
        }
    }
    static void take() { sem_wait(&semaphore); }
    static void release() { sem_post(&semaphore); }
    static void close() { sem_destroy(&semaphore); }
};

} // namespace

int main(int argc, char* argv[])
{
    return run_lock_contention<UnnamedSemaphore>(argc, argv);
}
