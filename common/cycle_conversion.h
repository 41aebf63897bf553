// Conversion of cycle counts into nanoseconds.
#pragma once

#include <cstdint>
#include <limits>

#include "cycle_counter.h"

// elapsed × 10^9 ÷ rate, truncated, exact for every 64-bit count; a result beyond 64 bits
// (possible only with a rate below 1 GHz) saturates instead of wrapping.
constexpr std::uint64_t cycles_to_nanoseconds(CycleCount elapsed, std::uint64_t rate)
{
    const unsigned __int128 nanoseconds = static_cast<unsigned __int128>(elapsed) * 1'000'000'000u / rate;
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    return nanoseconds > largest ? largest : static_cast<std::uint64_t>(nanoseconds);
}
