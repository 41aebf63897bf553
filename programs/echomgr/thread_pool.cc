#include "thread_pool.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {

// Fewer waiting threads than this, and a thread that takes a request starts more.
constexpr int pool_lo_water = 2;
// How many it starts then.
constexpr int pool_increment = 1;
// A thread that would wait while this many already wait ends instead.
constexpr int pool_hi_water = 6;

fuse_session* pool_session;

std::mutex pool_lock;    // guards the two counts
int threads_in_pool = 0; // started and not yet ended
int threads_waiting = 0; // blocked in receive
int pool_end_event = -1; // readable once the last thread has ended
std::mutex trim_lock;    // one malloc_trim at a time

void* pool_thread(void*);

// Give back the pages of a receive buffer that a request of filled bytes wrote whole. libfuse
// sizes the buffer (1 MiB) for the largest request the kernel sends, a write refused as larger
// than the echo buffer fills it that far, and the thread keeps the buffer for its later requests.
// The few bytes of other requests fill no page whole, so this costs them nothing.
void release_filled_pages(const fuse_buf& request, size_t filled)
{
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(request.mem);
    const std::uintptr_t first_whole = (start + page - 1) & ~(page - 1);
    const std::uintptr_t end_whole = (start + filled) & ~(page - 1);
    if (end_whole > first_whole) {
        madvise(reinterpret_cast<void*>(first_whole), end_whole - first_whole, MADV_DONTNEED);
    }
}

// Start one thread whose place in the pool is already counted. False, with errno set, when the
// system refuses it.
bool start_pool_thread()
{
    pthread_t thread;
    const int error = pthread_create(&thread, nullptr, pool_thread, nullptr);
    if (error != 0) {
        errno = error;
        return false;
    }
    pthread_detach(thread);
    return true;
}

// Receive a request, make sure enough others still wait, handle it; again until the session
// ends or enough others wait.
void* pool_thread(void*)
{
    fuse_buf request{};
    std::unique_lock<std::mutex> guard(pool_lock);
    for (;;) {
        // Never more than this many wait: a thread ends rather than be one too many, whether it
        // has just finished a request or has just been started while others came free.
        if (threads_waiting >= pool_hi_water) {
            break;
        }
        ++threads_waiting;
        guard.unlock();
        const int received = fuse_session_receive_buf(pool_session, &request);
        guard.lock();
        --threads_waiting;
        if (received == -EINTR || received == -EAGAIN) {
            continue;
        }
        if (received <= 0) {
            break; // the session has ended, or this thread cannot receive
        }
        int to_start = 0;
        if (threads_waiting < pool_lo_water) {
            for (; to_start < pool_increment && threads_in_pool < pool_maximum; ++to_start) {
                ++threads_in_pool;
            }
        }
        guard.unlock();
        // Started outside the lock, so that other threads receive meanwhile. A thread the system
        // refuses now is started by a later request.
        for (; to_start > 0; --to_start) {
            if (!start_pool_thread()) {
                const std::lock_guard<std::mutex> recount(pool_lock);
                --threads_in_pool;
            }
        }
        fuse_session_process_buf(pool_session, &request);
        release_filled_pages(request, static_cast<size_t>(received));
        guard.lock();
    }
    guard.unlock();
    std::free(request.mem);
    // The heap keeps what the threads of a burst freed as they ended (their receive buffers'
    // first pages and small records, spread between what stays in use); give its free pages
    // back, so that a manager idle again shrinks back to near its size before the burst. One
    // thread at a time: glibc's first trim sets up its heap unguarded, which under a sanitizer's
    // allocator (glibc's heap otherwise unused) threads ending together at unmount would race on.
    {
        const std::lock_guard<std::mutex> one_at_a_time(trim_lock);
        malloc_trim(0);
    }
    guard.lock();
    if (--threads_in_pool == 0) {
        const std::uint64_t ended = 1;
        [[maybe_unused]] const ssize_t written = write(pool_end_event, &ended, sizeof ended);
    }
    return nullptr;
}

} // namespace

bool start_thread_pool(fuse_session* session)
{
    pool_session = session;
    pool_end_event = eventfd(0, EFD_CLOEXEC);
    if (pool_end_event < 0) {
        return false;
    }
    const std::lock_guard<std::mutex> guard(pool_lock);
    while (threads_in_pool < pool_lo_water) {
        if (!start_pool_thread()) {
            return false;
        }
        ++threads_in_pool;
    }
    return true;
}

int pool_end_descriptor()
{
    return pool_end_event;
}
