// The name a mistyped one most likely meant: the one it begins, else the one nearest in edits.
#include <gtest/gtest.h>

#include "closest_name.h"

namespace {

TEST(ClosestName, FindsTheNameATypoMeantAndNoneWhenNoneIsNearOrTwoAre)
{
    const std::vector<std::string> names = {"json", "ops", "order", "repeat", "priority", "placement", "seed"};
    const struct {
        const char* text;
        std::optional<std::string> closest;
    } cases[] = {
        {"jsno", "json"},     // two neighbours swapped: one edit
        {"jon", "json"},      // one left out
        {"opss", "ops"},      // one too many
        {"r", "repeat"},      // the one name it begins
        {"pri", "priority"},  // likewise
        {"p", std::nullopt},  // begins two, and is near neither
        {"o", std::nullopt},  // begins two
        {"oder", "order"},    // near one, though it begins none
        {"repaet", "repeat"}, // a swap in a longer name
        {"prioirty", "priority"}, {"placment", "placement"},
        {"sed", "seed"},          {"svg", std::nullopt}, // three edits from every name
        {"xyz", std::nullopt},    {"opz", "ops"},
        {"ordre", "order"},       {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(closest_name(c.text, names), c.closest) << c.text;
    }
    // Equally near two names: neither is likelier.
    EXPECT_EQ(closest_name("bat", {"bit", "but"}), std::nullopt);
    // Within a third of its length in edits, and at least one.
    EXPECT_EQ(closest_name("abcdef", {"abxyef"}), "abxyef");
    EXPECT_EQ(closest_name("abcdef", {"axyzef"}), std::nullopt);
}

} // namespace
