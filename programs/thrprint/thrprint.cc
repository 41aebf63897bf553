// thrprint: ten threads, each printing the process ID and its own kernel thread ID.
//
// main starts the threads and returns at once, without waiting for them, so a run prints from
// zero to ten lines "pid <process ID>, tid <thread ID>".
//
//   thrprint
#include <err.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// Print this thread's line with one printf call.
void* test(void*)
{
    std::printf("pid %ld, tid %ld\n", static_cast<long>(getpid()), static_cast<long>(gettid()));
    return nullptr;
}

// Let a thread that is writing its line finish it, and stop the others before they start:
// exit flushes standard output without its lock, so a line being written would be cut short.
void end_output()
{
    flockfile(stdout);
}

} // namespace

int main()
{
    pthread_t threads[10];
    for (pthread_t& thread : threads) {
        const int result = pthread_create(&thread, nullptr, test, nullptr);
        if (result != 0) {
            errno = result;
            end_output();
            err(1, "pthread_create()");
        }
    }
    end_output();
    return 0;
}
