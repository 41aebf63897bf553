// Reproducible series of operation cycles as the programs record them, and their exact pooled
// percentiles, for the tests of the pooled figures.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "latency_distribution.h"

// The exact nearest-rank percentile of the values, worked out here from its definition: the
// smallest value with at least per_mille thousandths of them at or below it.
inline CycleCount exact_percentile(std::vector<CycleCount> values, std::uint64_t per_mille)
{
    std::sort(values.begin(), values.end());
    const std::uint64_t rank = std::max<std::uint64_t>((values.size() * per_mille + 999) / 1000, 1);
    return values[rank - 1];
}

// The cycles of one thread's operations, the same with every standard library, whose exact p50 is
// p50: count values whose logarithm spreads triangularly by up to spread either side of the
// median's, and a share of them in a tail from 2 to 12 times that, all shifted by the few cycles
// that put their median at p50.
inline std::vector<CycleCount> recorded_operations(std::uint64_t seed, std::size_t count, CycleCount p50, double spread,
                                                   double tail_share)
{
    std::mt19937_64 generator(seed);
    // Uniform in (0, 1].
    const auto above_zero = [&] { return static_cast<double>((generator() >> 11) + 1) * 0x1p-53; };
    std::vector<CycleCount> values;
    for (std::size_t i = 0; i < count; ++i) {
        const double triangular = above_zero() + above_zero() - 1;
        const double tail = above_zero() <= tail_share ? 2 + 10 * above_zero() : 1;
        values.push_back(
            static_cast<CycleCount>(std::llround(static_cast<double>(p50) * tail * std::exp(spread * triangular))));
    }
    const CycleCount median = exact_percentile(values, 500);
    for (CycleCount& value : values) {
        value = value + p50 - median; // modulo 2^64, so a shift down works as well
    }
    return values;
}
