// Conversion of cycle counts into nanoseconds, in 64-bit arithmetic alone, so that 32-bit
// processors (which have no 128-bit integers) convert as exactly as 64-bit ones.
#pragma once

#include <cstdint>
#include <limits>

#include "cycle_counter.h"

// value × multiplier ÷ divisor, truncated, exact for every 64-bit operand (divisor not 0); a
// result beyond 64 bits saturates instead of wrapping. Whole quotient and remainder are scaled
// apart, the remainder by binary long division over the multiplier's bits, in which every
// intermediate stays below the divisor.
constexpr std::uint64_t multiplied_divided(std::uint64_t value, std::uint64_t multiplier, std::uint64_t divisor)
{
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t whole = value / divisor;
    const std::uint64_t remainder = value % divisor;
    // fraction = remainder × (the multiplier's bits taken so far) ÷ divisor, and rest what that leaves.
    std::uint64_t fraction = 0;
    std::uint64_t rest = 0;
    for (int bit = 63; bit >= 0; --bit) {
        fraction <<= 1;
        if (rest >= divisor - rest) {
            rest -= divisor - rest;
            ++fraction;
        } else {
            rest += rest;
        }
        if ((multiplier >> bit) & 1) {
            if (rest >= divisor - remainder) {
                rest -= divisor - remainder;
                ++fraction;
            } else {
                rest += remainder;
            }
        }
    }
    if (multiplier != 0 && (whole > largest / multiplier || whole * multiplier > largest - fraction)) {
        return largest;
    }
    return whole * multiplier + fraction;
}

// value × 10^9 ÷ divisor, as multiplied_divided.
constexpr std::uint64_t times_billion_divided(std::uint64_t value, std::uint64_t divisor)
{
    return multiplied_divided(value, 1'000'000'000, divisor);
}

// elapsed × 10^9 ÷ rate, truncated, exact for every 64-bit count; a result beyond 64 bits
// (possible only with a rate below 1 GHz) saturates instead of wrapping.
constexpr std::uint64_t cycles_to_nanoseconds(CycleCount elapsed, std::uint64_t rate)
{
    return times_billion_divided(elapsed, rate);
}
