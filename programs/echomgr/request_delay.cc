#include "request_delay.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "requester_state.h"

namespace {

using std::chrono::steady_clock;

constexpr std::chrono::seconds request_delay{5};

// The kernel sends one interrupt per request, at its first signal: a caught signal or a stop
// may use it up before a fatal signal comes, and a request queued by io_uring or AIO gets none
// when its thread ends. So the wait also looks this often whether the requester is dying or has
// ended, short enough for Ctrl-C to seem to act at once.
constexpr std::chrono::milliseconds requester_look_interval{100};

// What one waiting request shares with the thread that receives its interrupt.
struct RequestWait {
    std::mutex lock;
    std::condition_variable woken;
    bool interrupted = false;
};

// Called by libfuse in the thread that received the interrupt for the request.
void note_interrupt(fuse_req_t, void* data)
{
    RequestWait& wait = *static_cast<RequestWait*>(data);
    const std::lock_guard<std::mutex> guard(wait.lock);
    wait.interrupted = true;
    wait.woken.notify_one();
}

} // namespace

bool wait_out_request_delay(fuse_req_t request, steady_clock::time_point arrival)
{
    const auto deadline = arrival + request_delay;
    const RequesterWatch requester(fuse_req_ctx(request)->pid);
    RequestWait wait;
    // Calls note_interrupt at once if the interrupt came before the request was handled.
    fuse_req_interrupt_func(request, note_interrupt, &wait);
    bool answerable = true;
    {
        std::unique_lock<std::mutex> guard(wait.lock);
        bool delay_over = false;
        // The last look comes at the deadline, so that a requester gone in the last moments
        // takes no text with it either.
        while (answerable && !delay_over) {
            const auto next_look = std::min(deadline, steady_clock::now() + requester_look_interval);
            wait.woken.wait_until(guard, next_look, [&] { return wait.interrupted; });
            wait.interrupted = false;
            delay_over = steady_clock::now() >= deadline;
            answerable = requester.look() == RequesterState::running;
        }
    }
    // libfuse runs the callback under the request's own lock, which this takes too: once it
    // returns, no call of note_interrupt is in progress or can start, and `wait` may go.
    fuse_req_interrupt_func(request, nullptr, nullptr);
    return answerable;
}
