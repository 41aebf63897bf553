// Figures at a glance: rounded to what they print before the unit or the exponent is chosen.
#include <gtest/gtest.h>

#include "number_text.h"

namespace {

// Counts up to 99999 print whole. 999990 is 9.9999e5, whose mantissa rounds to 10.0, so the
// exponent must step up to give 1.0e6 rather than 10.0e5.
TEST(NumberText, CountsRoundBeforeTheExponentIsChosen)
{
    const struct {
        std::uint64_t count;
        const char* text;
    } cases[] = {
        {0, "0"},          {99999, "99999"},  {100000, "1.0e5"},  {149999, "1.5e5"},
        {994999, "9.9e5"}, {999990, "1.0e6"}, {9950000, "1.0e7"}, {18446744073709551615u, "1.8e19"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(count_text(c.count), c.text) << c.count;
    }
}

// One decimal is kept below ten percent and none from there: 0.0996 is 9.96 %, rounds to 10.0 and
// prints as 10 %, while 0.0994 stays 9.9 %.
TEST(NumberText, PercentagesRoundBeforeTheDecimalsAreChosen)
{
    const struct {
        double fraction;
        const char* text;
    } cases[] = {
        {0, "0.0 %"},     {0.00049, "0.0 %"}, {0.042, "4.2 %"}, {0.0994, "9.9 %"},
        {0.0996, "10 %"}, {0.1, "10 %"},      {0.214, "21 %"},  {1, "100 %"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percent_text(c.fraction), c.text) << c.fraction;
    }
}

// 999960 ns is 999.96 µs, which one decimal would print as 1000.0, so it moves on to 1.00 ms.
TEST(NumberText, DurationsRoundBeforeTheUnitIsChosen)
{
    const struct {
        double ns;
        const char* text;
    } cases[] = {
        {22, "22.0 ns"},      {999.94, "999.9 ns"}, {999.96, "1.0 µs"},  {13700, "13.7 µs"},
        {847800, "847.8 µs"}, {999949, "999.9 µs"}, {999960, "1.00 ms"}, {1250000, "1.25 ms"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(duration_text(c.ns), c.text) << c.ns;
    }
}

} // namespace
