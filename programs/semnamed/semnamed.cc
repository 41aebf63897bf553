// semnamed: the cycles of one take-and-release of a named semaphore contended by two threads.
//
// As semlock, with the system-wide semaphore "/duble" opened by name. The semaphore is created
// afresh for every run, readable and writable by its owner only, and its name is removed at the end.
//
//   semnamed [-n lock_cycles] [-v] [-H] [-W worst] [-a]
//       -H adds each thread's distribution of take-and-release cycles, -W K names each
//       thread's K longest, -a puts each thread on a processor of its own
#include <fcntl.h>
#include <semaphore.h>

#include <cerrno>

#include "lock_contention.h"

namespace {

const char semaphore_name[] = "/duble";
sem_t* semaphore;

// The named semaphore used as a lock: 1 free, 0 held.
struct NamedSemaphore {
    static constexpr const char* label = "; on semaphore - ";
    static constexpr const char* thread_create_text = "thread create error";

    // A leftover name (from a run that was killed, perhaps while holding it at 0) is removed, so
    // that it can never make this run wait; O_EXCL then guarantees that nobody else's semaphore
    // is used in its place.
    static void open()
    {
        if (sem_unlink(semaphore_name) != 0 && errno != ENOENT) {
            exit_with_error("semaphore init");
        }
        semaphore = sem_open(semaphore_name, O_CREAT | O_EXCL, 0600, 1);
        if (semaphore == SEM_FAILED) {
            exit_with_error("semaphore init");
        }
    }
    static void take() { sem_wait(semaphore); }
    static void release() { sem_post(semaphore); }
    static void close()
    {
        sem_close(semaphore);
        sem_unlink(semaphore_name);
    }
};

} // namespace

int main(int argc, char* argv[])
{
    return run_lock_contention<NamedSemaphore>(argc, argv);
}
