// Arrays sized from the run settings, and whether they can really be had.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

#include "run_options.h"

// The machine's physical memory in bytes, 0 where it cannot be told.
std::uint64_t physical_memory_bytes();

// Whether bytes fit in the machine's physical memory. A larger buffer could only be had by
// overcommitment and would end the run in the kernel's out-of-memory killer halfway through.
bool fits_in_memory(std::uint64_t bytes);

// An array of count elements, its size computed without overflow. One that cannot be had (its
// size past size_t, which has 32 bits on 32-bit x86), or would not fit in the machine's memory,
// ends the run with message on standard output and status 1; callers do this before any thread
// exists.
template <typename Element>
Element* allocate_run_array(std::uint64_t count, const char* message)
{
    Element* array = nullptr;
    if (count <= std::numeric_limits<std::size_t>::max() / sizeof(Element) && fits_in_memory(count * sizeof(Element))) {
        array = new (std::nothrow) Element[count];
    }
    if (array == nullptr) {
        exit_with_message(message);
    }
    return array;
}
