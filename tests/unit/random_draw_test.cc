/*
 * Checks a generator in two forms: one draws from a sequence shared by the whole process, the
 * other advances a state held by the caller. Both must give the same numbers for the same seed,
 * which lets the reentrant form serve as the reference for concurrent draws. Tests that read the
 * shared sequence seed it first, as its position otherwise depends on the tests run before.
 */
#include "random_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// The classic C library sequence for seed 1.
const std::vector<int> seed_one_sequence = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086};

TEST(RandomDraw, SeedOneGivesTheClassicSequence)
{
    seed_random_draws(1);
    std::vector<int> drawn;
    for (size_t i = 0; i < seed_one_sequence.size(); ++i) {
        drawn.push_back(random_draw());
    }
    EXPECT_EQ(drawn, seed_one_sequence);
}

TEST(RandomDraw, ReentrantFormAdvancesTheCallersState)
{
    std::uint32_t state = 1;
    std::vector<int> drawn;
    for (size_t i = 0; i < seed_one_sequence.size(); ++i) {
        drawn.push_back(random_draw_r(state));
    }
    EXPECT_EQ(drawn, seed_one_sequence);

    // The shared sequence is untouched by the reentrant form.
    seed_random_draws(1);
    std::uint32_t other = 1;
    random_draw_r(other);
    EXPECT_EQ(random_draw(), seed_one_sequence[0]);
}

TEST(RandomDraw, StaysInRange)
{
    std::uint32_t state = 12345;
    for (int i = 0; i < 100'000; ++i) {
        const int value = random_draw_r(state);
        ASSERT_GE(value, 0);
        ASSERT_LE(value, random_draw_max);
    }
}

TEST(RandomDraw, ConcurrentDrawsShareOutOnePrefixOfTheSequence)
{
    constexpr int threads = 8;
    constexpr int draws_each = 20'000;
    seed_random_draws(1);
    std::vector<std::vector<int>> drawn(threads);
    std::vector<std::thread> drawers;
    for (int t = 0; t < threads; ++t) {
        drawers.emplace_back([&drawn, t] {
            for (int i = 0; i < draws_each; ++i) {
                drawn[t].push_back(random_draw());
            }
        });
    }
    for (std::thread& drawer : drawers) {
        drawer.join();
    }
    std::vector<int> all;
    for (const std::vector<int>& part : drawn) {
        all.insert(all.end(), part.begin(), part.end());
    }
    std::vector<int> expected;
    std::uint32_t state = 1;
    for (int i = 0; i < threads * draws_each; ++i) {
        // The same 160,000 draws made by one thread, from a state nobody else touches.
        expected.push_back(random_draw_r(state));
    }
    // Which thread gets which number is left to the scheduler, so only the sorted collections can
    // be compared. A draw handed out twice or skipped would still show as a difference.
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
}

} // namespace
