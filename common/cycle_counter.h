// The processor's free-running cycle counter, read inline.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

// A number of cycle-counter ticks; differences and sums wrap modulo 2^64.
using CycleCount = std::uint64_t;

// Read the cycle counter: one instruction, no fence, no system call, no processor binding.
inline CycleCount read_cycle_counter()
{
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#elif defined(__aarch64__)
    CycleCount ticks;
    asm volatile("mrs %0, cntvct_el0" : "=r"(ticks));
    return ticks;
#else
#error "no cycle counter known for this processor"
#endif
}
