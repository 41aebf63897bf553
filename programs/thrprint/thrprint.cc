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

} // namespace

int main()
{
    // Unbuffered, each printf writes its whole line with one write. A buffered stdout is flushed
    // by exit without its lock, which cuts short or doubles a line that a thread is writing.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    pthread_t threads[10];
    for (pthread_t& thread : threads) {
        const int result = pthread_create(&thread, nullptr, test, nullptr);
        if (result != 0) {
            errno = result;
            err(1, "pthread_create()");
        }
    }
    return 0;
}
