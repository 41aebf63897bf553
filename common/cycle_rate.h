// The cycle counter's rate in ticks per second, against CLOCK_MONOTONIC_RAW.
#pragma once

#include <chrono>
#include <cstdint>

// The counter's rate: the one that the processor or hypervisor publishes, else a 20 ms
// calibration. Computed on the first call and kept; call it before the measured work.
std::uint64_t cycles_per_second();

// The rate that the processor or hypervisor publishes for the counter (CPUID on x86, the generic
// timer's frequency register on ARM; 10^9 for the nanosecond clock's fallback), or 0 where none is given.
std::uint64_t published_cycles_per_second();

// The rate measured against CLOCK_MONOTONIC_RAW over the given span.
std::uint64_t calibrate_cycles_per_second(std::chrono::milliseconds span);
