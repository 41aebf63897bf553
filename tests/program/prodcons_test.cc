// prodcons started as a user starts it: its one trace line, its defaults, its option errors, and
// that it ends once every reader has been cancelled.
#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "benchmark_checks.h"
#include "program_run.h"

namespace {

// The marks that readers 1 to T may leave: main is thread 1 and the writer 2, so the readers are
// threads 3 to T + 2, each marked by the first "%X" digit of its number.
std::set<char> reader_marks(int readers)
{
    std::set<char> marks;
    for (int number = 3; number <= readers + 2; ++number) {
        char text[9];
        std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(number));
        marks.insert(text[0]);
    }
    return marks;
}

ProgramRun run_prodcons(const std::vector<std::string>& options)
{
    return run_program(program_command("prodcons", options));
}

// Check a finished run and return its trace: one line of at most items marks, all of the readers.
std::string expect_trace(const ProgramRun& run, std::size_t items, int readers)
{
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = split_lines(run.out);
    EXPECT_EQ(lines.size(), 1u) << run.out;
    EXPECT_TRUE(!run.out.empty() && run.out.back() == '\n') << run.out;
    if (lines.size() != 1) {
        return "";
    }
    const std::string& trace = lines[0];
    EXPECT_LE(trace.size(), items) << trace;
    const std::set<char> marks = reader_marks(readers);
    for (char mark : trace) {
        EXPECT_TRUE(marks.count(mark)) << "mark '" << mark << "' in " << trace;
    }
    return trace;
}

TEST(Prodcons, OneReaderLeavesOneRepeatedMark)
{
    // The writer needs at least 100 ms for 100 items: time enough for the reader to take some.
    const std::string trace = expect_trace(run_prodcons({"-t", "1", "-n", "100"}), 100, 1);
    EXPECT_FALSE(trace.empty());
    EXPECT_EQ(trace, std::string(trace.size(), '3'));
}

// A run and the items and readers that its options give.
struct TraceCase {
    std::vector<std::string> options;
    std::size_t items;
    int readers;
};

TEST(Prodcons, LinesNeverHoldMoreMarksThanItems)
{
    const TraceCase cases[] = {
        {{"-n", "1"}, 1, 2},
        {{"-n", "1", "-t", "1"}, 1, 1},
        {{"-n", "5", "-t", "20"}, 5, 20},
        {{"-n", "40", "-t", "3"}, 40, 3},
        {{"-n", "0x10", "-t", "010"}, 16, 8},
        {{"-n", "30", "-t", "0x14", "-n", "7"}, 7, 20},
    };
    std::vector<std::future<ProgramRun>> runs;
    for (const TraceCase& c : cases) {
        runs.push_back(std::async(std::launch::async, run_prodcons, c.options));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(testing::PrintToString(cases[i].options));
        expect_trace(runs[i].get(), cases[i].items, cases[i].readers);
    }
}

// 0 and negative values leave 1000 items and 2 readers. More than 100 marks show that the item
// count was not cut down; the writer's 1000 pauses take several seconds, so the runs overlap.
TEST(Prodcons, ValuesBelowOneKeepTheDefaults)
{
    const std::vector<std::vector<std::string>> option_sets = {
        {},
        {"-n", "0", "-t", "0"},
        {"-n", "-5", "-t", "-1"},
    };
    std::vector<std::future<ProgramRun>> runs;
    for (const std::vector<std::string>& options : option_sets) {
        runs.push_back(std::async(std::launch::async, run_prodcons, options));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(testing::PrintToString(option_sets[i]));
        EXPECT_GT(expect_trace(runs[i].get(), 1000, 2).size(), 100u);
    }
}

TEST(Prodcons, RefusesBadCommandLines)
{
    expect_refusals("prodcons",
                    {
                        {{"-x"}, "parse command line failed\n", "invalid option -- 'x'"},
                        {{"-v"}, "parse command line failed\n", "invalid option -- 'v'"},
                        {{"-n"}, "parse command line failed\n", "option requires an argument -- 'n'"},
                        {{"-n", "5", "-t"}, "parse command line failed\n", "option requires an argument -- 't'"},
                        {{"-n", "abc"}, "parse command line error\n", ""},
                        {{"-t", ""}, "parse command line error\n", ""},
                        {{"-t", "4294967296"}, "parse command line error\n", ""},
                    });
}

// The writer cancels the readers once its items are posted: with many readers, and with one
// item posted long before main has started all readers, every reader must still be cancelled.
TEST(Prodcons, EndsOnceEveryReaderIsCancelled)
{
    const TraceCase cases[] = {
        {{"-t", "50", "-n", "200"}, 200, 50},
        {{"-n", "1", "-t", "300"}, 1, 300},
    };
    for (const TraceCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        expect_trace(run_prodcons(c.options), c.items, c.readers);
    }
}

TEST(Prodcons, ReportsAFailedThreadCreation)
{
    expect_failed_thread_creation("prodcons", {"-n", "3"}, "",
                                  "writer create error: Resource temporarily unavailable\n");
}

} // namespace
