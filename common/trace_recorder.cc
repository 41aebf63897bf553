#include "trace_recorder.h"

#include <cstring>
#include <iostream>

#include "atomic_add.h"
#include "memory_fit.h"

TraceRecorder create_trace(std::uint64_t entries)
{
    // The marks and the terminator; a count of 2^64 marks saturates and is refused like any
    // other size that cannot be had.
    const std::uint64_t capacity = entries < UINT64_MAX ? entries + 1 : entries;
    char* const buffer = allocate_run_array<char>(capacity, "trace buffer allocation");
    // Touch every page now, so that no page fault falls inside a measured interval later.
    std::memset(buffer, 0, capacity);
    return {buffer, entries, 0};
}

void append_atomic(TraceRecorder& trace, char mark)
{
    const std::uint64_t slot = atomic_add_value(&trace.position, 1);
    if (slot < trace.entries) {
        trace.buffer[slot] = mark;
    }
}

void finish(TraceRecorder& trace)
{
    // Reservations past the end stored nothing; the line holds only slots that were written.
    if (trace.position > trace.entries) {
        trace.position = trace.entries;
    }
    trace.buffer[trace.position] = '\0';
    std::cout.write(trace.buffer, static_cast<std::streamsize>(trace.position));
    std::cout << std::endl;
    delete[] trace.buffer;
    trace.buffer = nullptr;
}
