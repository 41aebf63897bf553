/*
 * Checks the integer arithmetic that turns counter readings into nanoseconds, the exact text of a
 * result line, and the machine's own counter with its rate. The arithmetic tests run tables of
 * inputs against exact expected results, while the text test reads back what was printed by
 * swapping the buffer of std::cout. The last two tests use live readings, so they assert bounds
 * and consistency rather than fixed values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <limits>
#include <sstream>

#include "cycle_conversion.h"
#include "cycle_counter.h"
#include "cycle_rate.h"
#include "result_line.h"

namespace {

constexpr std::uint64_t max_count = std::numeric_limits<std::uint64_t>::max();

// Evaluated by the compiler, so cycles_to_nanoseconds has to stay usable in constant expressions:
// 3e9 cycles at 1.5e9 per second are 2 seconds.
static_assert(cycles_to_nanoseconds(3'000'000'000u, 1'500'000'000u) == 2'000'000'000u);

TEST(CyclesToNanoseconds, ExactForEveryCount)
{
    struct Case {
        CycleCount elapsed;
        std::uint64_t rate;
        std::uint64_t nanoseconds;
    };
    // Fractions are dropped, not rounded: 1 cycle at 3 GHz is a third of a nanosecond and gives 0,
    // and max_count - 1 at a rate of max_count gives 999'999'999, not 1'000'000'000.
    const Case cases[] = {
        {0, 2'596'148'000, 0},
        {1, 1'000'000'000, 1},
        {1, 3'000'000'000, 0},
        {3'000'000'000, 1'500'000'000, 2'000'000'000},
        // Past 2^64 / 10^9 the product no longer fits 64 bits.
        {18'446'744'073, 1'000'000'000, 18'446'744'073},
        {18'446'744'074, 1'000'000'000, 18'446'744'074},
        {18'446'744'074, 2'500'000'000, 7'378'697'629},
        {1'099'511'627'783, 2'596'148'000, 423'516'543'657},
        {1'000'000'000'000, 999'999'937, 1'000'000'063'000},
        {max_count, 3'000'000'000, 6'148'914'691'236'517'205u},
        {max_count, 2'596'148'000, 7'105'428'532'467'930'031u},
        {max_count, 1'000'000'000, max_count},
        // A slow counter can make the result itself too large: it saturates.
        {max_count, 24'000'000, max_count},
        {max_count, 3, max_count},
        // Rates past 2^64 / 10^9, where a remainder times 10^9 no longer fits 64 bits.
        {1'000'000'000'007, 19'000'000'000, 52'631'578'947},
        {max_count, 18'446'744'074, 999'999'999'984'254'761u},
        {max_count, 9'223'372'036'854'775'808u, 1'999'999'999},
        {9'223'372'036'854'775'808u, max_count, 500'000'000},
        {max_count - 1, max_count, 999'999'999},
        {max_count, max_count, 1'000'000'000},
        {18'446'744'073'709'551'557u, 18'446'744'073'709'551'533u, 1'000'000'000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cycles_to_nanoseconds(c.elapsed, c.rate), c.nanoseconds) << c.elapsed << " at " << c.rate;
    }
}

TEST(MultipliedDivided, ExactWherePastSixtyFourBits)
{
    struct Case {
        std::uint64_t value;
        std::uint64_t multiplier;
        std::uint64_t divisor;
        std::uint64_t result;
    };
    // Division truncates here too: 7 x 3 / 2 is 10.5 and gives 10. In the last row 2^66 / 2 is
    // 2^65, too large for the result, so max_count is expected.
    const Case cases[] = {
        {0, max_count, 7, 0},
        {max_count, 0, 7, 0},
        {7, 3, 2, 10},
        // The product past 2^64, the result below it.
        {max_count, max_count - 1, max_count, max_count - 1},
        {1ull << 40, 1ull << 40, 1ull << 30, 1ull << 50},
        {10'000'000'000'000, 3'000'000'000, 7'000'000'000'000, 4'285'714'285},
        // A result past 2^64 saturates.
        {max_count, 3, 2, max_count},
        {1ull << 33, 1ull << 33, 2, max_count},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(multiplied_divided(c.value, c.multiplier, c.divisor), c.result)
            << c.value << " x " << c.multiplier << " / " << c.divisor;
    }
}

// Capture what print_result_line writes to standard output.
std::string result_line(std::string_view identity, std::string_view label, CycleCount total, CycleCount average)
{
    std::ostringstream captured;
    std::streambuf* const original = std::cout.rdbuf(captured.rdbuf());
    print_result_line(identity, label, total, average);
    // The original buffer goes back before captured is destroyed at return; otherwise std::cout
    // would keep a pointer to a dead buffer.
    std::cout.rdbuf(original);
    return captured.str();
}

TEST(PrintResultLine, WritesTheLineToTheCharacter)
{
    // The label brings its own separators and appears unchanged between the two numbers, as the
    // tab in the next case shows.
    EXPECT_EQ(result_line("2", "; on semaphore - ", 123456, 123), "2\t: cycles - 123456; on semaphore - 123\n");
    EXPECT_EQ(result_line("3", ";\ton semaphore - ", 0, 0), "3\t: cycles - 0;\ton semaphore - 0\n");
    EXPECT_EQ(result_line("4711 -> 4712", "; on signal - ", 7, 3), "4711 -> 4712\t: cycles - 7; on signal - 3\n");
    // The total is 2^32, which a 32-bit conversion would print as 0.
    EXPECT_EQ(result_line("-1", "; on mutex - ", 4'294'967'296u, max_count),
              "-1\t: cycles - 4294967296; on mutex - 18446744073709551615\n");
}

TEST(ReadCycleCounter, AdvancesBetweenReadings)
{
    const CycleCount first = read_cycle_counter();
    const CycleCount second = read_cycle_counter();
    EXPECT_GT(second - first, 0u);
    // The subtraction is unsigned, so a counter that stepped back would wrap to a huge difference,
    // pass the check above and fail here.
    EXPECT_LT(second - first, CycleCount{1} << 40);
}

TEST(CyclesPerSecond, IsPositiveAndKeptOnceRead)
{
    const std::uint64_t rate = cycles_per_second();
    EXPECT_GT(rate, 1'000'000u);
    // Exact equality is required, since a rate measured afresh on each call could differ slightly.
    EXPECT_EQ(cycles_per_second(), rate);
}

} // namespace
