// The checks of an option's number: what they refuse, what they say of it, and that CLI11 then
// stores the number that was checked.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <cstdint>

#include "value_checks.h"

namespace {

// What parsing `--value TEXT` stores in an option of type Number under the check, or CLI11's error.
template <typename Number>
std::string parsed(const CLI::Validator& check, const std::string& text)
{
    CLI::App app;
    // An accepted row that stored nothing would come back as 0, which no row expects, so it fails.
    Number value{};
    // transform() hands the option the text as the check rewrote it, where check() would drop the
    // rewriting: 010 must reach the conversion as 10.
    app.add_option("--value", value)->transform(check);
    try {
        // CLI11 takes a vector of arguments last first, so the value stands before its option.
        app.parse(std::vector<std::string>{text, "--value"});
    } catch (const CLI::ParseError& error) {
        return error.what();
    }
    // Errors and stored numbers both come back as text, so one table can expect either.
    return decimal_text(value);
}

// Both ends of the range are accepted and their neighbours 0 and 1001 refused. 99999999999 does
// not fit an int, yet must get the same message as a number merely out of range.
TEST(ValueChecks, WholeNumbersWithinTheRangeAndAsDecimal)
{
    const struct {
        const char* text;
        std::string stored;
    } cases[] = {
        {"1", "1"},
        {"1000", "1000"},
        {"010", "10"}, // CLI11 alone reads octal: 8
        {"0", "--value: 0 is not a whole number from 1 to 1000"},
        {"1001", "--value: 1001 is not a whole number from 1 to 1000"},
        {"abc", "--value: abc is not a whole number from 1 to 1000"},
        {"1.5", "--value: 1.5 is not a whole number from 1 to 1000"},
        {"0x10", "--value: 0x10 is not a whole number from 1 to 1000"},
        {"5abc", "--value: 5abc is not a whole number from 1 to 1000"},
        {" 5", "--value:  5 is not a whole number from 1 to 1000"},
        {"99999999999", "--value: 99999999999 is not a whole number from 1 to 1000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parsed<int>(whole_number(1, 1000), c.text), c.stored) << c.text;
    }
    // CLI11 alone takes -1 for the largest unsigned number.
    EXPECT_EQ(parsed<std::uint64_t>(whole_number<std::uint64_t>(), "-1"),
              "--value: -1 is not a whole number from 0 to 18446744073709551615");
    // 2^64 - 1 has to survive exactly: a check that went through double would round it to 2^64.
    EXPECT_EQ(parsed<std::uint64_t>(whole_number<std::uint64_t>(), "18446744073709551615"), "18446744073709551615");
}

// 0x1p3 is 8, within the range, so it is refused for its notation, while the exponent of 1e3 is
// accepted. nan compares false with both bounds, so comparing for "too small" or "too large" alone
// would let it through.
TEST(ValueChecks, NumbersWithinTheRangeAndFinite)
{
    const struct {
        const char* text;
        std::string stored;
    } cases[] = {
        {"0.001", "0.001"},
        {"3600", "3600"},
        {"1e3", "1000"},
        {"0.0001", "--value: 0.0001 is not a number from 0.001 to 3600"},
        {"3600.5", "--value: 3600.5 is not a number from 0.001 to 3600"},
        {"x", "--value: x is not a number from 0.001 to 3600"},
        {"nan", "--value: nan is not a number from 0.001 to 3600"},
        {"inf", "--value: inf is not a number from 0.001 to 3600"},
        {"0x1p3", "--value: 0x1p3 is not a number from 0.001 to 3600"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parsed<double>(number(0.001, 3600), c.text), c.stored) << c.text;
    }
    // Without bounds the message names no range, and infinity and nan are still refused.
    EXPECT_EQ(parsed<double>(number(), "-25.5"), "-25.5");
    EXPECT_EQ(parsed<double>(number(), "inf"), "--value: inf is not a number");
    EXPECT_EQ(parsed<double>(number(), "nan"), "--value: nan is not a number");
    EXPECT_EQ(parsed<double>(number(), "abc"), "--value: abc is not a number");
}

} // namespace
