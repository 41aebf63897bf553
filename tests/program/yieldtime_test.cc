// yieldtime started as a user starts it: its two result lines, its option errors and its
// failure messages without end of line.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "benchmark_checks.h"
#include "program_run.h"

namespace {

struct RunCase {
    std::vector<std::string> options;
    std::uint64_t yields;
    bool distributed = false;
};

void PrintTo(const RunCase& c, std::ostream* out)
{
    *out << testing::PrintToString(c.options);
}

class YieldtimeRuns : public testing::TestWithParam<RunCase> {};

// Two lines of threads 2 and 3, each with the average total ÷ n halved; with distributions two
// lines per thread after them, in their order, each of n yields within the thread's span.
TEST_P(YieldtimeRuns, PrintTwoResultLines)
{
    const ProgramRun run = run_program(program_command("yieldtime", GetParam().options));
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = split_lines(run.out);
    ASSERT_EQ(lines.size(), GetParam().distributed ? 6u : 2u) << run.out;
    ASSERT_EQ(run.out.back(), '\n');
    std::set<long> identities;
    std::vector<std::string> identities_in_order;
    std::vector<std::uint64_t> totals;
    for (size_t i = 0; i < 2; ++i) {
        const auto line = parse_thread_result_line(lines[i], "; on sched - ");
        ASSERT_TRUE(line.has_value()) << "line: " << lines[i];
        identities.insert(line->identity);
        identities_in_order.push_back(std::to_string(line->identity));
        totals.push_back(line->total);
        EXPECT_EQ(line->average, (line->total / GetParam().yields) >> 1) << lines[i];
    }
    EXPECT_EQ(identities, (std::set<long>{2, 3}));
    if (GetParam().distributed) {
        const auto distributions = expect_distributions(run.out, identities_in_order, GetParam().yields);
        for (size_t i = 0; i < distributions.size(); ++i) {
            // The yields are consecutive pieces of the span, the last one ending just before its end.
            const DistributionSummary& summary = distributions[i].distribution.summary;
            EXPECT_LE(summary.count * summary.min, totals[i]) << run.out;
            EXPECT_LE(summary.max, totals[i]) << run.out;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Options, YieldtimeRuns,
                         testing::Values(RunCase{{}, 1000}, RunCase{{"-n", "1"}, 1}, RunCase{{"-n", "0x10"}, 16},
                                         RunCase{{"-n", "0"}, 1000}, RunCase{{"-n", "-2"}, 1000},
                                         RunCase{{"-n", "100000"}, 100000}, RunCase{{"-H"}, 1000, true},
                                         RunCase{{"-n", "1", "-H"}, 1, true},
                                         RunCase{{"-H", "-n", "100000", "-H"}, 100000, true}));

TEST(Yieldtime, RefusesBadCommandLinesAndTheTraceOption)
{
    expect_refusals("yieldtime", {
                                     {{"-v"}, "parse command line failed\n", "invalid option -- 'v'"},
                                     {{"-n", "10", "-v"}, "parse command line failed\n", "invalid option -- 'v'"},
                                     {{"-n"}, "parse command line failed\n", "option requires an argument -- 'n'"},
                                     {{"-n", "abc"}, "parse command line error\n", ""},
                                 });
}

TEST(Yieldtime, ReportsAFailedThreadCreationOnStandardOutputWithoutEndOfLine)
{
    expect_failed_thread_creation("yieldtime", {}, "thread create error", "");
}

} // namespace
