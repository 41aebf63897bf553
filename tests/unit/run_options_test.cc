/*
 * Checks how a program's option letters and numbers are read, and how a run ends when they cannot
 * be. Calls that return are tested in this process, on variables with known starting values so
 * that an untouched setting shows. Calls that end the process go through run_in_child, which
 * yields the output, the error text and the exit status to compare. read_options serves both ways.
 */
#include "run_options.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

// An argument vector that getopt may reorder, kept alive for the call.
struct Arguments {
    // The words are moved in before their addresses are taken, and storage must not change
    // afterwards. A copy of this object would still point into the original's strings.
    explicit Arguments(std::vector<std::string> words) : storage(std::move(words))
    {
        for (std::string& word : storage) {
            pointers.push_back(word.data());
        }
        pointers.push_back(nullptr);
    }
    int count() const { return static_cast<int>(storage.size()); }
    char** vector() { return pointers.data(); }

    std::vector<std::string> storage;
    std::vector<char*> pointers;
};

struct Settings {
    int cycles = 1000;
    int threads = 2;
    int trace = 0;
};

// Read the options of a program with "n:t:v", from a fresh getopt state.
Settings read_options(std::vector<std::string> words)
{
    Arguments arguments(std::move(words));
    Settings settings;
    // At 0 glibc's getopt starts over and forgets its place inside a grouped word such as -vn;
    // otherwise a second call would go on where the last one stopped.
    optind = 0;
    read_run_options(
        arguments.count(), arguments.vector(),
        {value_option('n', &settings.cycles), value_option('t', &settings.threads), flag_option('v', &settings.trace)});
    return settings;
}

struct StoredCase {
    const char* text;
    int expected; // the setting afterwards, starting from 1000
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in StoredCase's namespace;
// without it a failing case is shown as raw bytes.
void PrintTo(const StoredCase& c, std::ostream* out)
{
    *out << '"' << c.text << "\" -> " << c.expected;
}

class ParseIntOptionStores : public testing::TestWithParam<StoredCase> {};

TEST_P(ParseIntOptionStores, ReadsLikePercentI)
{
    int setting = 1000;
    parse_int_option(GetParam().text, setting);
    EXPECT_EQ(setting, GetParam().expected) << "text \"" << GetParam().text << "\"";
}

// The prefix picks the base: 010 is octal 8, 0x20 is 32. Reading stops at the first character that
// does not fit, so 12abc gives 12 and 09 gives octal 0. Zero and negative numbers are accepted but
// not stored, which leaves 1000.
INSTANTIATE_TEST_SUITE_P(Values, ParseIntOptionStores,
                         testing::Values(StoredCase{"7", 7}, StoredCase{"0x20", 32}, StoredCase{"0X1f", 31},
                                         StoredCase{"010", 8}, StoredCase{"+7", 7}, StoredCase{"   7", 7},
                                         StoredCase{"\t 9", 9}, StoredCase{"12abc", 12}, StoredCase{"09", 1000},
                                         StoredCase{"0", 1000}, StoredCase{"-5", 1000}, StoredCase{"-0x10", 1000},
                                         StoredCase{"2147483647", 2147483647}, StoredCase{"-2147483648", 1000},
                                         StoredCase{"0x7fffffff", 2147483647}, StoredCase{"1", 1}));

class ParseIntOptionRefuses : public testing::TestWithParam<const char*> {};

TEST_P(ParseIntOptionRefuses, EndsWithParseCommandLineError)
{
    const ProgramRun run = run_in_child([] {
        int setting = 1000;
        parse_int_option(GetParam(), setting);
    });
    EXPECT_EQ(run.out, "parse command line error\n") << "text \"" << GetParam() << "\"";
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 1);
}

// Either no digits at all or a number outside int: 2147483648 and 0x80000000 are both 2^31, one
// above the largest int.
INSTANTIATE_TEST_SUITE_P(Values, ParseIntOptionRefuses,
                         testing::Values("", "abc", "   ", "-", "+", "x12", "2147483648", "-2147483649", "0x80000000",
                                         "99999999999999999999", "-99999999999999999999"));

TEST(ConvertInt, KeepsEveryValueOfTheSigned32BitRange)
{
    struct Case {
        const char* text;
        bool converted;
        int value;
    };
    // Unlike parse_int_option, convert_int stores zero and negative numbers and returns whether it
    // succeeded. 017z is octal 1 * 8 + 7 = 15. 4294967297 is 2^32 + 1, which would pass as 1 if
    // cut to 32 bits.
    const Case cases[] = {
        {"-5", true, -5},
        {"0", true, 0},
        {"0x3", true, 3},
        {" 017z", true, 15},
        {"-2147483648", true, INT_MIN},
        {"2147483647", true, 2147483647},
        {"4294967297", false, 0},
        {"-2147483649", false, 0},
        {"", false, 0},
        {"abc", false, 0},
    };
    for (const Case& c : cases) {
        int value = 0;
        EXPECT_EQ(convert_int(c.text, value), c.converted) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
}

TEST(ReadRunOptions, DefaultsWithoutOptions)
{
    const Settings settings = read_options({"prog"});
    EXPECT_EQ(settings.cycles, 1000);
    EXPECT_EQ(settings.threads, 2);
    EXPECT_EQ(settings.trace, 0);
}

TEST(ReadRunOptions, AppliesOptionsInOrder)
{
    struct Case {
        std::vector<std::string> words;
        int cycles;
        int threads;
        int trace;
    };
    // A later -n 0 stores nothing, so the 5 stays, while a later 7 replaces it. A -5 after -n is
    // its value, not an option. In -vn the n takes the next word. getopt moves the operand behind
    // the options, so -n 4 still counts.
    const Case cases[] = {
        {{"prog", "-n", "5", "-t", "3", "-v"}, 5, 3, 1},
        {{"prog", "-n5", "-t3"}, 5, 3, 0},
        {{"prog", "-n", "5", "-n", "0"}, 5, 2, 0},
        {{"prog", "-n", "5", "-n", "7"}, 7, 2, 0},
        {{"prog", "-n", "-5"}, 1000, 2, 0},
        {{"prog", "-v", "-v"}, 1000, 2, 1},
        {{"prog", "-vn", "9"}, 9, 2, 1},
        {{"prog", "-n", "0x20", "-t", "010"}, 32, 8, 0},
        {{"prog", "operand", "-n", "4"}, 4, 2, 0},
    };
    for (const Case& c : cases) {
        const Settings settings = read_options(c.words);
        EXPECT_EQ(settings.cycles, c.cycles) << testing::PrintToString(c.words);
        EXPECT_EQ(settings.threads, c.threads) << testing::PrintToString(c.words);
        EXPECT_EQ(settings.trace, c.trace) << testing::PrintToString(c.words);
    }
}

// -W K turns -H on once it has stored a number, and only then.
TEST(ReadRunOptions, AValueOptionTurnsItsImpliedSettingOnWhenItStoresAValue)
{
    struct Case {
        std::vector<std::string> words;
        int worst;
        int distribution;
    };
    // -W 0 and -W -2 store nothing and leave distribution alone; beside -W -2 it is -H that sets
    // it. A later -W 0 takes back neither the 4 nor the implied 1.
    const Case cases[] = {
        {{"prog"}, 0, 0},
        {{"prog", "-W", "3"}, 3, 1},
        {{"prog", "-W", "0"}, 0, 0},
        {{"prog", "-W", "-2", "-H"}, 0, 1},
        {{"prog", "-W", "4", "-W", "0"}, 4, 1},
        {{"prog", "-HW", "2"}, 2, 1},
    };
    for (const Case& c : cases) {
        Arguments arguments(c.words);
        int worst = 0;
        int distribution = 0;
        optind = 0;
        read_run_options(arguments.count(), arguments.vector(),
                         {flag_option('H', &distribution), value_option_implying('W', &worst, &distribution)});
        EXPECT_EQ(worst, c.worst) << testing::PrintToString(c.words);
        EXPECT_EQ(distribution, c.distribution) << testing::PrintToString(c.words);
    }
}

TEST(ReadRunOptions, RefusesUnknownLetterAndMissingValue)
{
    struct Case {
        std::vector<std::string> words;
        const char* diagnostic; // getopt's own, on standard error
        const char* out;
    };
    // An unknown letter or a missing value ends with "failed" after getopt's own diagnostic; a
    // value that is no number ends with "error".
    const Case cases[] = {
        {{"prog", "-x"}, "invalid option -- 'x'", "parse command line failed\n"},
        {{"prog", "-n", "5", "-q"}, "invalid option -- 'q'", "parse command line failed\n"},
        {{"prog", "-n"}, "option requires an argument -- 'n'", "parse command line failed\n"},
        {{"prog", "-n", "abc"}, "", "parse command line error\n"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = run_in_child([&] { read_options(c.words); });
        EXPECT_EQ(run.out, c.out) << testing::PrintToString(c.words);
        // Only a part is searched for, since getopt puts the program's name in front. The last
        // row's empty text is found in any output.
        EXPECT_NE(run.err.find(c.diagnostic), std::string::npos) << run.err;
        EXPECT_EQ(run.exit_status, 1);
    }
}

TEST(ExitFunctions, WriteTheirStreamAndEndWithStatusOne)
{
    struct Case {
        std::function<void()> end;
        const char* out;
        const char* err;
    };
    // Messages go to standard output, with a line end unless LineEnd::none is given; errors go to
    // standard error with the system's text for the number.
    const Case cases[] = {
        {[] { exit_with_message("fork error"); }, "fork error\n", ""},
        {[] { exit_with_message("barrier init error", LineEnd::none); }, "barrier init error", ""},
        {[] { exit_with_error("barrier init", EAGAIN); }, "", "barrier init: Resource temporarily unavailable\n"},
        {[] {
             // Without a number exit_with_error reports errno, so it is set right before the call.
             errno = ENOENT;
             exit_with_error("semaphore init");
         },
         "", "semaphore init: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = run_in_child(c.end);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.exit_status, 1);
    }
}

} // namespace
