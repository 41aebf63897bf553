// The worst lines of the six cycle programs (-W K): after each identity's histogram line, longest
// first, each with a start reading inside the run and the processor its thread was bound to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "benchmark_checks.h"
#include "cycle_counter.h"
#include "output_parse.h"
#include "processor_placement.h"
#include "program_run.h"

namespace {

// How a program's operations lie in time, when all of them are printed, sorted by their starts.
enum class Succession {
    apart,       // each thread's intervals one after the other, with gaps (the yield, the send)
    consecutive, // each thread's intervals end to end (yieldtime: each starts at the previous one's end)
    ring,        // semring: each hand-off but the first starts at the end of the one before, in any thread
};

struct WorstCase {
    const char* program;
    std::vector<std::string> options; // -a is added, on two processors
    std::uint64_t operations;         // recorded per identity
    std::uint64_t worst;              // the K of -W
    Succession succession;
    bool halved = false; // sigpong: the length is half of the interval
};

// The operations, sorted by start, lie as the program takes them: the start readings are the
// operations' own.
void expect_succession(std::vector<WorstOperation> operations, const WorstCase& c)
{
    std::sort(operations.begin(), operations.end(),
              [](const WorstOperation& a, const WorstOperation& b) { return a.start < b.start; });
    const std::uint64_t factor = c.halved ? 2 : 1;
    for (size_t i = 1; i < operations.size(); ++i) {
        const WorstOperation& previous = operations[i - 1];
        const std::uint64_t previous_end = previous.start + factor * previous.cycles;
        if (c.succession == Succession::apart) {
            EXPECT_GE(operations[i].start, previous_end) << "operation " << i;
        } else {
            EXPECT_EQ(operations[i].start, previous_end) << "operation " << i;
        }
    }
}

void PrintTo(const WorstCase& c, std::ostream* out)
{
    *out << c.program << ' ' << testing::PrintToString(c.options);
}

class WorstLines : public testing::TestWithParam<WorstCase> {};

// Processors given[0] and given[1]: each thread is bound in turn (sigpong: parent and child), so
// thread number N is on given[(N - 2) % 2] and the two processes of sigpong on one each.
TEST_P(WorstLines, FollowEachHistogramLongestFirstWithinTheRun)
{
    const std::vector<int> allowed = allowed_processors();
    if (allowed.size() < 2) {
        GTEST_SKIP() << "needs two processors to bind the threads to, this process may use " << allowed.size();
    }
    const std::vector<int> given(allowed.end() - 2, allowed.end());
    const WorstCase& c = GetParam();
    const std::string processors = std::to_string(given[0]) + "," + std::to_string(given[1]);
    std::vector<std::string> command = {"/usr/bin/taskset", "-c", processors, program_path(c.program), "-a"};
    command.insert(command.end(), c.options.begin(), c.options.end());
    const CycleCount before = read_cycle_counter();
    const ProgramRun run = run_program(command);
    const CycleCount after = read_cycle_counter();
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");

    const bool traced = std::find(c.options.begin(), c.options.end(), "-v") != c.options.end();
    const ParsedOutput parsed = parse_output(run.out, traced);
    EXPECT_TRUE(parsed.unrecognised.empty()) << run.out;
    EXPECT_EQ(parsed.trace.has_value(), traced) << run.out;
    ASSERT_EQ(parsed.distributions.size(), parsed.results.size()) << run.out;
    const std::vector<std::string> lines = split_lines(run.out);
    const std::uint64_t expected_lines = std::min(c.worst, c.operations);
    std::set<std::uint64_t> process_processors;
    std::vector<WorstOperation> ring_operations;
    for (const ParsedDistribution& distribution : parsed.distributions) {
        EXPECT_EQ(distribution.distribution.summary.count, c.operations) << run.out;
        // Its worst lines come right after its histogram line.
        const auto histogram = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.starts_with(distribution.identity + "\t: histogram -");
        });
        ASSERT_NE(histogram, lines.end()) << run.out;
        ASSERT_GE(static_cast<std::uint64_t>(lines.end() - histogram), expected_lines + 1) << run.out;
        std::vector<WorstOperation> worst;
        for (auto line = histogram + 1; line != lines.end(); ++line) {
            const std::optional<WorstLine> parsed_line = parse_worst_line(*line);
            if (!parsed_line || parsed_line->identity != distribution.identity) {
                break;
            }
            worst.push_back(parsed_line->operation);
        }
        ASSERT_EQ(worst.size(), expected_lines) << run.out;
        if (worst.empty()) {
            continue;
        }
        EXPECT_EQ(worst.front().cycles, distribution.distribution.summary.max) << run.out;
        const std::optional<long> number = whole_decimal(distribution.identity);
        for (size_t i = 0; i < worst.size(); ++i) {
            const WorstOperation& operation = worst[i];
            // Longest first; of two equal ones the earlier.
            if (i > 0) {
                EXPECT_LE(operation.cycles, worst[i - 1].cycles) << run.out;
                if (operation.cycles == worst[i - 1].cycles) {
                    EXPECT_GT(operation.start, worst[i - 1].start) << run.out;
                }
            }
            EXPECT_GE(operation.start, before) << run.out;
            EXPECT_LE(operation.start + (c.halved ? 2 : 1) * operation.cycles, after) << run.out;
            if (number) {
                EXPECT_EQ(operation.processor, static_cast<std::uint64_t>(given[(*number - 2) % 2])) << run.out;
            } else {
                EXPECT_EQ(operation.processor, worst.front().processor) << run.out;
                process_processors.insert(operation.processor);
            }
        }
        // Asked for all of them, the worst lines hold the whole distribution.
        if (c.worst >= c.operations) {
            std::vector<CycleCount> values;
            for (const WorstOperation& operation : worst) {
                values.push_back(operation.cycles);
            }
            EXPECT_EQ(distribution_of(values), distribution.distribution) << run.out;
            if (c.succession == Succession::ring) {
                ring_operations.insert(ring_operations.end(), worst.begin(), worst.end());
            } else {
                expect_succession(worst, c);
            }
        }
    }
    expect_succession(ring_operations, c);
    if (!process_processors.empty()) {
        EXPECT_EQ(process_processors, (std::set<std::uint64_t>(given.begin(), given.end()))) << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, WorstLines,
    testing::Values(WorstCase{"semlock", {"-n", "2000", "-W", "5"}, 2000, 5, Succession::apart},
                    WorstCase{"semnamed", {"-n", "2000", "-W", "5", "-v"}, 2000, 5, Succession::apart},
                    WorstCase{"mutexlock", {"-H", "-n", "2000", "-W", "5"}, 2000, 5, Succession::apart},
                    WorstCase{"yieldtime", {"-n", "2000", "-W", "5"}, 2000, 5, Succession::consecutive},
                    WorstCase{"semring", {"-t", "3", "-n", "500", "-W", "4"}, 500, 4, Succession::ring},
                    WorstCase{"sigpong", {"-n", "2000", "-W", "5"}, 1999, 5, Succession::apart, true},
                    WorstCase{"semlock", {"-n", "40", "-W", "100"}, 40, 100, Succession::apart},
                    WorstCase{"mutexlock", {"-n", "40", "-W", "40"}, 40, 40, Succession::apart},
                    WorstCase{"yieldtime", {"-n", "30", "-W", "30"}, 30, 30, Succession::consecutive},
                    WorstCase{"semring", {"-t", "3", "-n", "20", "-W", "2147483647"}, 20, 2147483647, Succession::ring},
                    WorstCase{"sigpong", {"-n", "25", "-W", "24"}, 24, 24, Succession::apart, true},
                    WorstCase{"sigpong", {"-n", "1", "-W", "3"}, 0, 3, Succession::apart, true}));

// -W below 1 is dropped like every value below 1, so the run prints what it prints without it;
// a -W without its number, or with none, is refused as any option is.
TEST(WorstLines, ADroppedWorstCountLeavesTheOutputAsWithoutIt)
{
    for (const char* program : {"semlock", "yieldtime", "semring", "sigpong"}) {
        for (const char* count : {"0", "-3"}) {
            const ProgramRun run = run_program(program_command(program, {"-W", count}));
            EXPECT_EQ(run.exit_status, 0) << program;
            EXPECT_EQ(split_lines(run.out).size(), 2u) << program << ' ' << count << ": " << run.out;
        }
        expect_refusals(program, {
                                     {{"-W"}, "parse command line failed\n", "option requires an argument -- 'W'"},
                                     {{"-H", "-W", "many"}, "parse command line error\n", ""},
                                 });
    }
}

} // namespace
