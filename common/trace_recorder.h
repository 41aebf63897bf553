// The trace: one mark per event, showing which thread held the lock or the token, or took an item.
#pragma once

#include <atomic>
#include <cstdint>

// A buffer of entries + 1 characters and the position of the next free slot. Sizes are 64-bit,
// so that T × n marks of two 32-bit settings always fit.
struct TraceRecorder {
    char* buffer;
    std::uint64_t entries;
    // Aligned for append_atomic's fetch-and-add also where a 64-bit word needs only 4 bytes
    // otherwise (32-bit x86).
    alignas(std::atomic_ref<std::uint64_t>::required_alignment) std::uint64_t position;
};

// A trace for exactly the given number of marks. A size that cannot be had ends the run with
// "trace buffer allocation" on standard output and status 1, before any thread exists.
TraceRecorder create_trace(std::uint64_t entries);

// Store a mark in the next slot: a plain store and increment, for a caller holding the exclusion
// of the object under test. The run appends exactly entries marks, so none goes past the end.
inline void append(TraceRecorder& trace, char mark)
{
    trace.buffer[trace.position++] = mark;
}

// Reserve the next slot with an atomic fetch-and-add and store the mark there, without a lock;
// a reservation beyond entries stores nothing.
void append_atomic(TraceRecorder& trace, char mark);

// Terminate the marks, write them with end of line to standard output and release the buffer.
void finish(TraceRecorder& trace);
