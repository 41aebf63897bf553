// The runner's choice of operations per run from a probe run.
#include "run_length.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint64_t rate = 2'000'000'000; // 0.2 s are 400,000,000 cycles
constexpr std::uint64_t plenty = std::uint64_t{64} << 30;

TEST(OpsForMinTime, ScalesTheProbeUpToTheMinimumWithinItsLimits)
{
    const struct {
        int probe_ops;
        std::uint64_t smallest_span;
        int threads;
        std::uint64_t memory;
        int ops;
    } cases[] = {
        {1000, 4'000'000, 2, plenty, 100'000},        // 100 times too short
        {1000, 3'999'999, 2, plenty, 100'001},        // rounded up, never short of the minimum
        {1000, 40'000, 2, plenty, largest_sized_ops}, // a lock program: capped
        {1000, 0, 2, plenty, largest_sized_ops},      // nothing measured: capped
        {1000, 800'000'000, 2, plenty, 1000},         // long enough already: never below the probe
        {1000, 40'000, 4, 64'000'000, 500'000},       // 4 threads × 8 bytes within 16 MB
        {1000, 40'000, 2, 1'000, 1000},               // no memory to speak of: the probe's own count
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ops_for_min_time(c.probe_ops, c.smallest_span, 0.2, rate, c.threads, c.memory), c.ops)
            << c.smallest_span << " cycles, " << c.threads << " threads, " << c.memory << " bytes";
    }
}

} // namespace
