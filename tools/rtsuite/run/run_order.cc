/*
 * Lays out a session's runs before any is taken. Every random order comes from a generator started
 * with the given seed, so the same seed, count and repeat give the same list again.
 */
#include "run_order.h"

#include <numeric>
#include <utility>

std::uint64_t fresh_order_seed()
{
    std::random_device entropy;
    return (static_cast<std::uint64_t>(entropy()) << 32) | entropy();
}

std::vector<std::size_t> shuffled_order(std::size_t count, std::mt19937_64& generator)
{
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Fisher-Yates; the bias of the modulo is below 2^-50 for any count a session has.
    for (std::size_t last = count; last > 1; --last) {
        // The draw can pick the last place itself, leaving that entry where it is; without that
        // chance some orders could never come up.
        std::swap(order[last - 1], order[generator() % last]);
    }
    return order;
}

std::vector<OrderedRun> suite_order(std::size_t count, int repeat, RunOrder order, std::uint64_t seed)
{
    std::vector<OrderedRun> runs;
    if (order == RunOrder::sequential) {
        for (std::size_t index = 0; index < count; ++index) {
            for (int run = 1; run <= repeat; ++run) {
                runs.push_back({index, run, static_cast<int>(index) + 1});
            }
        }
        return runs;
    }
    // One generator serves all rounds; seeding it anew in each would repeat the same order.
    std::mt19937_64 generator(seed);
    for (int run = 1; run <= repeat; ++run) {
        int place = 0;
        for (const std::size_t index : shuffled_order(count, generator)) {
            runs.push_back({index, run, ++place});
        }
    }
    return runs;
}
