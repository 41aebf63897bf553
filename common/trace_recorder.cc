#include "trace_recorder.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <limits>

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
    // In pieces that a stream size can count, which is 2^31 − 1 characters on 32-bit x86.
    for (std::uint64_t written = 0; written < trace.position;) {
        const std::uint64_t piece =
            std::min<std::uint64_t>(trace.position - written, std::numeric_limits<std::streamsize>::max());
        std::cout.write(trace.buffer + written, static_cast<std::streamsize>(piece));
        written += piece;
    }
    std::cout << std::endl;
    delete[] trace.buffer;
    trace.buffer = nullptr;
}
