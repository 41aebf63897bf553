// Whether a buffer the run settings ask for can really be had.
#pragma once

#include <cstdint>

// Whether bytes fit in the machine's physical memory. A larger buffer could only be had by
// overcommitment and would end the run in the kernel's out-of-memory killer halfway through.
bool fits_in_memory(std::uint64_t bytes);
