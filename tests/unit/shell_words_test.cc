// A command line in one argument split as a shell splits it, with nothing expanded, and a quote
// left open refused with where it opened.
#include <gtest/gtest.h>

#include "shell_words.h"
#include "step_failure.h"

namespace {

// Inside double quotes a backslash goes away before a quote or another backslash but stays before
// an n; inside single quotes it stays, and outside quotes it makes a blank or a quote an ordinary
// character.
TEST(ShellWords, SplitsAsAShellDoesAndExpandsNothing)
{
    const struct {
        const char* text;
        // An empty list means no word at all, as for blank text; {""} is one empty word, which a
        // bare pair of quotes still yields.
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {" \t\n", {}},
        {"--ops 10", {"--ops", "10"}},
        {"  --ops\t 10  ", {"--ops", "10"}},
        {"--bin '/a dir/bin'", {"--bin", "/a dir/bin"}},
        {"--bin \"/a dir/bin\"", {"--bin", "/a dir/bin"}},
        {"--bin=\"/a dir\"/bin", {"--bin=/a dir/bin"}},
        {"a'b c'd", {"ab cd"}},
        {"''", {""}},
        {"--bin '' --ops 1", {"--bin", "", "--ops", "1"}},
        {"'it\"s'", {"it\"s"}},
        {"\"it's\"", {"it's"}},
        {"\"a \\\" b\"", {"a \" b"}},
        {"\"a\\\\b\"", {"a\\b"}},
        {"\"a\\nb\"", {"a\\nb"}},
        {"'a\\b'", {"a\\b"}},
        {"a\\ b", {"a b"}},
        {"\\'x", {"'x"}},
        {"$(touch x) $HOME `id` *", {"$(touch", "x)", "$HOME", "`id`", "*"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell_words(c.text), c.words) << c.text;
    }
}

TEST(ShellWords, RefusesAQuoteLeftOpenOrABackslashAtTheEnd)
{
    const struct {
        const char* text;
        // Positions count from 1: in 'a' "b the closed pair takes 1 to 3 and the blank 4, so the
        // open quote is at 5.
        const char* error;
    } cases[] = {
        {"'", "the ' at character 1 is never closed"},
        {"--bin '/tmp", "the ' at character 7 is never closed"},
        {"--bin \"/tmp", "the \" at character 7 is never closed"},
        {"'a' \"b", "the \" at character 5 is never closed"},
        {"\"a\\\"", "the \" at character 1 is never closed"},
        {"--bin /tmp\\", "the \\ at character 11 ends the text"},
    };
    for (const auto& c : cases) {
        try {
            shell_words(c.text);
            // Without this, a call that returns instead of throwing would pass unnoticed.
            ADD_FAILURE() << c.text << " was split";
        } catch (const StepFailure& failure) {
            // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
            EXPECT_STREQ(failure.what(), c.error) << c.text;
        }
    }
}

} // namespace
