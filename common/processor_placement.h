// Where the measuring threads run: binding each to a processor of its own (the programs' -a), and
// the processor a thread is on now.
#pragma once

#include <sched.h>

#include <cstdint>
#include <vector>

// The processors this process may run on now (its affinity mask), ascending; empty when the mask
// cannot be read.
std::vector<int> allowed_processors();

// Place measuring threads from now on: the k-th thread that start_numbered_thread starts (k = 0,
// 1, ...) binds itself to processors[k % size] before it runs its body. Called by main before any
// thread exists (in the programs through apply_placement_option).
void enable_processor_placement(std::vector<int> processors);

// The programs' -a: with asked not 0, enable placement on allowed_processors(); else nothing.
// Called by main before any thread exists.
void apply_placement_option(int asked);

// Bind the calling thread to processor index % size of the placement's processors, wrapping
// around. A binding that fails ends the run with "set affinity" and the system's description,
// status 1. Does nothing unless placement is enabled.
void bind_to_placed_processor(std::uint64_t index);

// Whether enable_processor_placement has been called.
bool processor_placement_enabled();

// The processor the calling thread runs on now. With the C library's restartable sequences (glibc
// 2.35 and later) a load from the thread's own area that the kernel keeps up to date, else the vDSO.
inline std::uint32_t current_processor()
{
    return static_cast<std::uint32_t>(sched_getcpu());
}
