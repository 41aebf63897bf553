#include "thread_start.h"

#include <atomic>
#include <cerrno>
#include <new>

#include "processor_placement.h"

namespace {

std::atomic<int> last_thread_number{1};
// 0 until a thread is started here; only the main thread keeps it.
thread_local int current_thread_number = 0;

struct ThreadStart {
    void* (*body)(void*);
    void* argument;
    int number;
};

void* run_numbered_thread(void* start_record)
{
    const ThreadStart start = *static_cast<ThreadStart*>(start_record);
    delete static_cast<ThreadStart*>(start_record);
    current_thread_number = start.number;
    // Bound before the body runs, so that no measurement is made elsewhere; the first thread
    // started (number 2) takes the first processor.
    bind_to_placed_processor(static_cast<std::uint64_t>(start.number - 2));
    return start.body(start.argument);
}

} // namespace

int start_numbered_thread(NumberedThread& thread, void* (*body)(void*), void* argument)
{
    auto* start = new (std::nothrow) ThreadStart{body, argument, 0};
    if (start == nullptr) {
        return ENOMEM;
    }
    const int number = last_thread_number.fetch_add(1) + 1;
    start->number = number;
    const int result = pthread_create(&thread.handle, nullptr, run_numbered_thread, start);
    if (result != 0) {
        delete start;
        // Give the number back unless another thread has taken a later one meanwhile.
        int expected = number;
        last_thread_number.compare_exchange_strong(expected, number - 1);
        return result;
    }
    thread.number = number;
    return 0;
}

int own_thread_number()
{
    return current_thread_number == 0 ? 1 : current_thread_number;
}
