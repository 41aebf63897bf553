// prodcons: a counting semaphore shared by one writer and several readers, and the cancellation
// of readers that wait on it.
//
// A writer thread posts n items, each after a pause of 1 to 11 ms; T reader threads take them,
// each pausing 1 to 10 × T + 1 ms after an item. Once its last item is posted the writer cancels
// every reader. The one output line holds, for every item taken and in the order taken, the mark
// of the reader that took it: the first "%X" digit of its thread number (readers are 3, 4, ...).
//
//   prodcons [-n items] [-t readers]
#include <pthread.h>
#include <semaphore.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "delay.h"
#include "memory_fit.h"
#include "random_draw.h"
#include "run_options.h"
#include "thread_start.h"
#include "trace_recorder.h"

namespace {

int item_count = 1000; // -n
int reader_count = 2;  // -t

sem_t item_semaphore;    // items posted and not yet taken
sem_t readers_started;   // posted by main once every reader exists
NumberedThread* threads; // element 0 the writer, 1 to T the readers in creation order
TraceRecorder trace;     // one mark per item taken

// Sleep for a 64-bit number of milliseconds, in pieces that delay's count can hold.
void delay_long(std::uint64_t milliseconds)
{
    while (milliseconds > UINT_MAX) {
        delay(UINT_MAX);
        milliseconds -= UINT_MAX;
    }
    delay(static_cast<unsigned>(milliseconds));
}

// Post the items, each after a pause of 1 to 11 ms, then cancel every reader.
void* writer_thread(void* items)
{
    const auto count = reinterpret_cast<std::intptr_t>(items);
    std::uint32_t state = 1;
    for (std::intptr_t item = 0; item < count; ++item) {
        const unsigned draw = static_cast<unsigned>(random_draw_r(state));
        delay(draw * 10 / random_draw_max + 1);
        sem_post(&item_semaphore);
    }
    // The last items can be posted before main has started every reader; a reader missed by
    // the cancellation pass would keep main waiting for it for ever.
    while (sem_wait(&readers_started) != 0 && errno == EINTR) {
    }
    for (std::int64_t reader = 1; reader <= reader_count; ++reader) {
        pthread_cancel(threads[reader].handle);
    }
    return nullptr;
}

// Take items and record each one with this reader's mark, until cancelled.
void* reader_thread(void*)
{
    char identity[9]; // "%X" of any 32-bit number and the terminator
    std::snprintf(identity, sizeof identity, "%X", static_cast<unsigned>(own_thread_number()));
    const char mark = identity[0];
    auto state = static_cast<std::uint32_t>(random_draw());
    int previous_type;
    pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &previous_type);
    for (;;) {
        sem_wait(&item_semaphore);
        append_atomic(trace, mark);
        pthread_testcancel();
        // 64 bits: draw × T × 10 passes 32 bits for T above 13107.
        const auto draw = static_cast<std::uint64_t>(random_draw_r(state));
        delay_long(draw * static_cast<std::uint64_t>(reader_count) * 10 / random_draw_max + 1);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    read_run_options(argc, argv, {value_option('n', &item_count), value_option('t', &reader_count)});

    trace = create_trace(static_cast<std::uint64_t>(item_count));
    threads =
        allocate_run_array<NumberedThread>(static_cast<std::uint64_t>(reader_count) + 1, "thread table allocation");
    if (sem_init(&item_semaphore, 0, 0) != 0 || sem_init(&readers_started, 0, 0) != 0) {
        exit_with_error("semaphore init");
    }
    int result = start_numbered_thread(threads[0], writer_thread, reinterpret_cast<void*>(std::intptr_t{item_count}));
    if (result != 0) {
        exit_with_error("writer create error", result);
    }
    for (std::int64_t reader = 1; reader <= reader_count; ++reader) {
        result = start_numbered_thread(threads[reader], reader_thread, nullptr);
        if (result != 0) {
            exit_with_error("reader create error", result);
        }
    }
    sem_post(&readers_started);

    // The writer first: once it has returned, every reader has been sent its cancellation.
    for (std::int64_t element = 0; element <= reader_count; ++element) {
        pthread_join(threads[element].handle, nullptr);
    }
    sem_destroy(&readers_started);
    sem_destroy(&item_semaphore);
    delete[] threads;
    finish(trace);
    return 0;
}
