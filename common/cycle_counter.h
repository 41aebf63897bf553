// The processor's free-running cycle counter, read inline: the time-stamp counter on x86, the
// generic timer's virtual count on ARM, and CLOCK_MONOTONIC_RAW in nanoseconds where user space
// can read no counter.
#pragma once

#include <time.h>

#include <cstdint>

#include "counter_source.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

// A number of cycle-counter ticks; differences and sums wrap modulo 2^64.
using CycleCount = std::uint64_t;

#if defined(__arm__)
// Whether this 32-bit ARM processor has the generic timer and lets user space read its virtual
// count (ARMv7 without the virtualisation extensions has none, and a kernel may keep it from user
// space); probed once during static initialisation, before any thread exists.
extern const bool arm_virtual_count_readable;
#endif

// CLOCK_MONOTONIC_RAW in nanoseconds.
inline std::uint64_t monotonic_raw_nanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000 + static_cast<std::uint64_t>(now.tv_nsec);
}

// The counter that read_cycle_counter reads here.
inline CounterSource cycle_counter_source()
{
#if defined(__x86_64__) || defined(__i386__)
    return CounterSource::x86_tsc;
#elif defined(__aarch64__)
    return CounterSource::arm_virtual_count;
#elif defined(__arm__)
    return arm_virtual_count_readable ? CounterSource::arm_virtual_count : CounterSource::monotonic_raw_clock;
#else
    return CounterSource::monotonic_raw_clock;
#endif
}

// Read the cycle counter: one instruction, no fence, no system call, no processor binding (the
// clock's fallback is a vDSO call).
inline CycleCount read_cycle_counter()
{
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#elif defined(__aarch64__)
    CycleCount ticks;
    asm volatile("mrs %0, cntvct_el0" : "=r"(ticks));
    return ticks;
#elif defined(__arm__)
    if (arm_virtual_count_readable) {
        std::uint32_t low;
        std::uint32_t high;
        asm volatile("mrrc p15, 1, %0, %1, c14" : "=r"(low), "=r"(high));
        return (CycleCount{high} << 32) | low;
    }
    return monotonic_raw_nanoseconds();
#else
    return monotonic_raw_nanoseconds();
#endif
}
