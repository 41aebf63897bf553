// semring started as a user starts it: result lines in ring order, the exact pass order of the
// trace, its option errors and its refusal of sizes that cannot be had.
#include <semaphore.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "benchmark_checks.h"
#include "program_run.h"

namespace {

// The mark of ring thread i: the first hexadecimal digit of its thread number i + 2.
char ring_mark(std::uint64_t index)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(index + 2));
    return text[0];
}

// The token goes to threads T−1, 0, 1, …, T−2, and so n times round.
std::string expected_trace(std::uint64_t threads, std::uint64_t passes)
{
    std::string round(1, ring_mark(threads - 1));
    for (std::uint64_t index = 0; index + 1 < threads; ++index) {
        round += ring_mark(index);
    }
    std::string trace;
    for (std::uint64_t pass = 0; pass < passes; ++pass) {
        trace += round;
    }
    return trace;
}

struct RunCase {
    std::vector<std::string> options;
    std::uint64_t threads;
    std::uint64_t passes;
    bool traced;
    bool distributed = false;
};

void PrintTo(const RunCase& c, std::ostream* out)
{
    *out << testing::PrintToString(c.options);
}

class SemringRuns : public testing::TestWithParam<RunCase> {};

// T lines for threads 2 … T+1 in ring order, averages total ÷ T ÷ n, then the trace, then with
// distributions two lines per thread in ring order, each of the thread's n receptions.
TEST_P(SemringRuns, PrintTheRingInOrderAndItsTrace)
{
    const RunCase& c = GetParam();
    const ProgramRun run = run_program(program_command("semring", c.options));
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = split_lines(run.out);
    ASSERT_EQ(lines.size(), c.threads + (c.traced ? 1 : 0) + (c.distributed ? 2 * c.threads : 0)) << run.out;
    ASSERT_EQ(run.out.back(), '\n');
    std::vector<std::string> identities;
    for (std::uint64_t index = 0; index < c.threads; ++index) {
        const auto line = parse_thread_result_line(lines[index], ";\ton semaphore - ");
        ASSERT_TRUE(line.has_value()) << "line: " << lines[index];
        EXPECT_EQ(line->identity, static_cast<long>(index + 2));
        EXPECT_EQ(line->average, line->total / c.threads / c.passes) << lines[index];
        identities.push_back(std::to_string(line->identity));
    }
    if (c.traced) {
        EXPECT_EQ(lines[c.threads], expected_trace(c.threads, c.passes));
    }
    if (c.distributed) {
        expect_distributions(run.out, identities, c.passes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, SemringRuns,
    testing::Values(
        RunCase{{}, 2, 1000, false}, RunCase{{"-v"}, 2, 1000, true}, RunCase{{"-t", "1"}, 1, 1000, false},
        RunCase{{"-t", "1", "-n", "5", "-v"}, 1, 5, true}, RunCase{{"-n", "1", "-t", "3", "-v"}, 3, 1, true},
        RunCase{{"-t", "5", "-n", "200", "-v"}, 5, 200, true}, RunCase{{"-t", "17", "-n", "3", "-v"}, 17, 3, true},
        RunCase{{"-t", "0", "-n", "-4", "-v"}, 2, 1000, true}, RunCase{{"-t", "0x8", "-n", "010", "-v"}, 8, 8, true},
        RunCase{{"-t", "3", "-t", "0", "-n", "2", "-v"}, 3, 2, true},
        RunCase{{"-v", "-t", "100", "-n", "50"}, 100, 50, true}, RunCase{{"-n", "20000", "-v"}, 2, 20000, true},
        RunCase{{"-H"}, 2, 1000, false, true}, RunCase{{"-t", "1", "-n", "5", "-H", "-v"}, 1, 5, true, true},
        RunCase{{"-n", "1", "-t", "3", "-v", "-H"}, 3, 1, true, true},
        RunCase{{"-H", "-t", "17", "-n", "3"}, 17, 3, false, true},
        RunCase{{"-n", "20000", "-H", "-v", "-H"}, 2, 20000, true, true}));

TEST(Semring, RefusesBadCommandLines)
{
    expect_refusals("semring",
                    {
                        {{"-x"}, "parse command line failed\n", "invalid option -- 'x'"},
                        {{"-q"}, "parse command line failed\n", "invalid option -- 'q'"},
                        {{"-t"}, "parse command line failed\n", "option requires an argument -- 't'"},
                        {{"-n", "3", "-n"}, "parse command line failed\n", "option requires an argument -- 'n'"},
                        {{"-t", "abc"}, "parse command line error\n", ""},
                        {{"-n", "-"}, "parse command line error\n", ""},
                        {{"-t", "-4294967296"}, "parse command line error\n", ""},
                    });
}

// The largest settings: a trace of about 2^62 marks, and arrays of 2^31 elements.
TEST(Semring, RefusesSizesThatCannotBeHadBeforeAnyThreadStarts)
{
    const ProgramRun traced = run_program(program_command("semring", {"-t", "2147483647", "-n", "2147483647", "-v"}));
    EXPECT_EQ(traced.out, "trace buffer allocation\n");
    EXPECT_EQ(traced.err, "");
    EXPECT_EQ(traced.exit_status, 1);

    const double memory = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGE_SIZE));
    if (memory >= 2147483647.0 * sizeof(sem_t)) {
        GTEST_SKIP() << "this machine's memory holds 2^31 semaphores; the ring would start its threads";
    }
    const ProgramRun ring = run_program(program_command("semring", {"-t", "2147483647"}));
    EXPECT_EQ(ring.out, "ring allocation\n");
    EXPECT_EQ(ring.err, "");
    EXPECT_EQ(ring.exit_status, 1);
}

// T × n recorded hand-offs of 8 bytes each: about 2^65 bytes.
TEST(Semring, RefusesDistributionsThatCannotBeHadBeforeAnyThreadStarts)
{
    const ProgramRun run = run_program(program_command("semring", {"-t", "2147483647", "-n", "2147483647", "-H"}));
    EXPECT_EQ(run.out, "distribution allocation\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 1);
}

TEST(Semring, ReportsAFailedThreadCreation)
{
    expect_failed_thread_creation("semring", {"-t", "4", "-v"}, "",
                                  std::string("thread create error: ") + std::strerror(EAGAIN) + "\n");
}

} // namespace
