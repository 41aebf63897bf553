// The orders a session draws: the interleaved rounds' shuffle and the order within each A/B pair,
// the same for the same seed with every standard library, and unbiased.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <set>

#include "pair_order.h"
#include "run_order.h"

namespace {

// Three rounds of six programs from seed 7, as mt19937_64 and the shuffle's own draws give them
// on every platform: a change to either changes every recorded session's order.
TEST(ShuffledOrder, IsFixedByTheGeneratorsState)
{
    std::mt19937_64 generator(7);
    const std::vector<std::vector<std::size_t>> rounds = {shuffled_order(6, generator), shuffled_order(6, generator),
                                                          shuffled_order(6, generator)};
    EXPECT_EQ(rounds,
              (std::vector<std::vector<std::size_t>>{{5, 1, 4, 2, 0, 3}, {1, 3, 5, 2, 4, 0}, {1, 2, 5, 3, 0, 4}}));
    EXPECT_EQ(shuffled_order(0, generator), std::vector<std::size_t>{});
    EXPECT_EQ(shuffled_order(1, generator), std::vector<std::size_t>{0});
}

// Every order of three is drawn about as often as the others, staying in place included (a
// shuffle that always moves every item, Sattolo's, draws only the two rotations).
TEST(ShuffledOrder, DrawsEveryOrderAlike)
{
    std::mt19937_64 generator(12345);
    std::map<std::vector<std::size_t>, int> seen;
    constexpr int draws = 6000;
    for (int draw = 0; draw < draws; ++draw) {
        ++seen[shuffled_order(3, generator)];
    }
    ASSERT_EQ(seen.size(), 6u);
    for (const auto& [order, count] : seen) {
        // About 1000 each; 850 and 1150 lie beyond five standard deviations (about 29).
        EXPECT_GT(count, 850) << testing::PrintToString(order);
        EXPECT_LT(count, 1150) << testing::PrintToString(order);
    }
}

// In every two pairs new goes first once; the seed and the program's place decide which, and an
// odd last pair draws its own.
TEST(NewRunFirst, BalancedAndFixedByTheSeedAndTheProgram)
{
    const std::vector<bool> first = new_run_first(12345, 0, 7);
    EXPECT_EQ(first, (std::vector<bool>{true, false, true, false, true, false, false}));
    EXPECT_EQ(new_run_first(12345, 1, 7), (std::vector<bool>{false, true, false, true, false, true, true}));
    EXPECT_EQ(new_run_first(12345, 0, 7), first);
    std::set<std::vector<bool>> orders;
    for (std::uint64_t seed = 0; seed < 64; ++seed) {
        const std::vector<bool> drawn = new_run_first(seed, 0, 10);
        EXPECT_EQ(std::count(drawn.begin(), drawn.end(), true), 5) << seed;
        orders.insert(drawn);
    }
    // 32 balanced orders of ten pairs; 64 seeds meet most of them.
    EXPECT_GT(orders.size(), 16u);
}

} // namespace
