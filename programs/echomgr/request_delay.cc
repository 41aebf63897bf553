#include "request_delay.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

constexpr std::chrono::seconds request_delay{5};

// What one waiting request shares with the thread that receives its interrupt.
struct RequestWait {
    std::mutex lock;
    std::condition_variable woken;
    bool interrupted = false;
};

// Called by libfuse in the thread that received the interrupt for the request.
void end_wait_early(fuse_req_t, void* data)
{
    RequestWait& wait = *static_cast<RequestWait*>(data);
    const std::lock_guard<std::mutex> guard(wait.lock);
    wait.interrupted = true;
    wait.woken.notify_one();
}

} // namespace

bool wait_out_request_delay(fuse_req_t request)
{
    const auto deadline = std::chrono::steady_clock::now() + request_delay;
    RequestWait wait;
    // Calls end_wait_early at once if the interrupt came before the request was handled.
    fuse_req_interrupt_func(request, end_wait_early, &wait);
    bool interrupted;
    {
        std::unique_lock<std::mutex> guard(wait.lock);
        interrupted = wait.woken.wait_until(guard, deadline, [&] { return wait.interrupted; });
    }
    // libfuse runs the callback under the request's own lock, which this takes too: once it
    // returns, no call of end_wait_early is in progress or can start, and `wait` may go.
    fuse_req_interrupt_func(request, nullptr, nullptr);
    return !interrupted;
}
