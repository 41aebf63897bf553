// sigpong started as a user starts it: its two result lines, its option errors, its robustness.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "benchmark_checks.h"
#include "latency_distribution.h"
#include "output_parse.h"
#include "program_run.h"
#include "syscall_filter.h"

namespace {

using namespace std::chrono_literals;

struct SigpongLine {
    long self;
    long peer;
    std::uint64_t total;
    std::uint64_t average;
};

// Parse one result line, failing the test when it is not exactly the expected form:
// own process ID " -> " peer's, then the cycles with the label "; on signal - ".
SigpongLine parse_line(const std::string& line)
{
    const std::optional<ResultLine> parsed = parse_result_line(line);
    const size_t arrow = parsed ? parsed->identity.find(" -> ") : std::string::npos;
    const std::optional<long> self =
        arrow == std::string::npos ? std::nullopt : whole_decimal(std::string_view(parsed->identity).substr(0, arrow));
    const std::optional<long> peer =
        arrow == std::string::npos ? std::nullopt : whole_decimal(std::string_view(parsed->identity).substr(arrow + 4));
    const bool exact = parsed && parsed->label == "; on signal - " && self && peer;
    EXPECT_TRUE(exact) << "line: " << line;
    if (!exact) {
        return {};
    }
    return {*self, *peer, parsed->total, parsed->average};
}

// Check a finished run: two lines whose identities mirror each other, averages total / n / 2.
void expect_exchange(const ProgramRun& run, std::uint64_t signals)
{
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = split_lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    ASSERT_EQ(run.out.back(), '\n');
    const SigpongLine first = parse_line(lines[0]);
    const SigpongLine second = parse_line(lines[1]);
    EXPECT_EQ(first.self, second.peer);
    EXPECT_EQ(first.peer, second.self);
    EXPECT_NE(first.self, first.peer);
    for (const SigpongLine& line : {first, second}) {
        EXPECT_EQ(line.average, line.total / signals / 2) << "total " << line.total;
    }
}

struct RunCase {
    std::vector<std::string> options;
    std::uint64_t signals;
};

void PrintTo(const RunCase& c, std::ostream* out)
{
    *out << testing::PrintToString(c.options);
}

class SigpongRuns : public testing::TestWithParam<RunCase> {};

TEST_P(SigpongRuns, PrintTwoMirroredLines)
{
    expect_exchange(run_program(program_command("sigpong", GetParam().options)), GetParam().signals);
}

INSTANTIATE_TEST_SUITE_P(Options, SigpongRuns,
                         testing::Values(RunCase{{}, 1000}, RunCase{{"-n", "1"}, 1}, RunCase{{"-q"}, 1000},
                                         RunCase{{"-q", "-n", "500"}, 500}, RunCase{{"-n", "0"}, 1000},
                                         RunCase{{"-n", "-3"}, 1000}, RunCase{{"-n", "0x40"}, 64},
                                         RunCase{{"-n", "20000"}, 20000}));

// The least that the values of a distribution can add up to: each rank at least the highest
// percentile at or below it (the minimum below p50), the last one the maximum.
std::uint64_t least_sum(const DistributionSummary& summary)
{
    if (summary.count == 0) {
        return 0;
    }
    std::uint64_t sum = 0;
    std::uint64_t rank = 1;
    std::uint64_t value = summary.min;
    for (const auto& [per_mille, field] : distribution_percentiles) {
        const std::uint64_t next = nearest_rank(summary.count, per_mille);
        sum += (next - rank) * value;
        rank = next;
        value = summary.*field;
    }
    return sum + (summary.count - rank) * value + summary.max;
}

// With -H each process follows its own result line with the distribution of its waits (one per
// wait, so n - 1), each signal halved onto the scale of the average. The two processes end about
// together, and a histogram line can outgrow what one write to a pipe keeps whole, so each one's
// three lines come together, never with the other's between or inside them.
TEST(Sigpong, WithDistributionsEachProcessRecordsEveryWait)
{
    for (const std::uint64_t signals : {std::uint64_t{1}, std::uint64_t{3000}, std::uint64_t{3000}}) {
        const ProgramRun run = run_program(program_command("sigpong", {"-H", "-n", std::to_string(signals)}));
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.err, "");
        const std::vector<std::string> lines = split_lines(run.out);
        ASSERT_EQ(lines.size(), 6u) << run.out;
        const auto identity = [&](size_t line) { return lines[line].substr(0, lines[line].find('\t')); };
        for (size_t line = 0; line < lines.size(); ++line) {
            EXPECT_EQ(identity(line), identity(line / 3 * 3))
                << "line " << line + 1 << " is not among its process's lines: " << run.out;
        }
        const ParsedOutput parsed = parse_output(run.out, false);
        EXPECT_TRUE(parsed.unrecognised.empty()) << run.out;
        ASSERT_EQ(parsed.results.size(), 2u) << run.out;
        ASSERT_EQ(parsed.distributions.size(), 2u) << run.out;
        for (const ResultLine& result : parsed.results) {
            const auto own = std::find_if(parsed.distributions.begin(), parsed.distributions.end(),
                                          [&](const ParsedDistribution& d) { return d.identity == result.identity; });
            ASSERT_NE(own, parsed.distributions.end()) << result.identity << " has no distribution: " << run.out;
            const DistributionSummary& summary = own->distribution.summary;
            EXPECT_EQ(summary.count, signals - 1) << run.out;
            // Each value is half a round trip, from a send to the end of the wait it answers; the
            // round trips follow one another within the span, so their halves fill at most half of it.
            EXPECT_LE(2 * least_sum(summary), result.total) << run.out;
            EXPECT_LT(run.out.find(result.identity + "\t: cycles - "),
                      run.out.find(result.identity + "\t: distribution - "));
        }
    }
}

// Each of the two processes holds a copy of its series: refused where two copies would not fit.
TEST(Sigpong, RefusesADistributionThatTwoProcessesCannotHold)
{
    const double memory = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGE_SIZE));
    if (memory >= 2 * 8 * 2147483647.0) {
        GTEST_SKIP() << "this machine's memory holds two series of 2^31 operations";
    }
    const ProgramRun run = run_program(program_command("sigpong", {"-H", "-n", "2147483647"}));
    EXPECT_EQ(run.out, "distribution allocation\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 1);
}

TEST(Sigpong, RunsWhenItsStarterBlocksSigusr1)
{
    ProgramSetup setup;
    setup.blocked_signals = {SIGUSR1};
    expect_exchange(run_program({program_path("sigpong"), "-n", "2000"}, setup), 2000);
    expect_exchange(run_program({program_path("sigpong"), "-q", "-n", "2000"}, setup), 2000);
}

// With every kill of SIGUSR1 made to return 0 and send nothing, each signal is lost to its
// receiver as one merged with another is: every wait of both processes must give up within
// 100 ms of the last signal, and the run must still end with its two lines.
TEST(Sigpong, RecoversEachLostSignalWithin100Milliseconds)
{
    constexpr int signals = 41;
    const SyscallFilter lose_signals({{SCMP_SYS(kill), 0, {SCMP_A1(SCMP_CMP_EQ, SIGUSR1, 0)}}});
    ProgramSetup setup;
    setup.before_exec = [&] { lose_signals.install(); };
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"-q"}}) {
        std::vector<std::string> command = {program_path("sigpong"), "-n", std::to_string(signals)};
        command.insert(command.end(), options.begin(), options.end());
        const ProgramRun run = run_program(command, setup);
        SCOPED_TRACE(testing::PrintToString(command));
        expect_exchange(run, signals);
        // Each process waits signals - 1 times; the slack is the start and a busy machine.
        EXPECT_LE(run.elapsed, (signals - 1) * 100ms + 1500ms);
        EXPECT_GE(run.elapsed, 200ms) << "the run was as fast as with its signals: none was lost";
    }
}

TEST(Sigpong, RefusesBadCommandLines)
{
    expect_refusals("sigpong", {
                                   {{"-x"}, "parse command line failed\n", "invalid option -- 'x'"},
                                   {{"-v"}, "parse command line failed\n", "invalid option -- 'v'"},
                                   {{"-n"}, "parse command line failed\n", "option requires an argument -- 'n'"},
                                   {{"-n", "abc"}, "parse command line error\n", ""},
                                   {{"-n", "4294967296"}, "parse command line error\n", ""},
                               });
}

// Many exchanges at once on every core, so that the two processes of a run are preempted and
// their signals pile up: every run must still finish with its two lines.
TEST(Sigpong, HundredsOfConcurrentRunsAllFinish)
{
    constexpr int runs = 300;
    const unsigned parallel = 2 * std::max(2u, std::thread::hardware_concurrency());
    std::vector<std::future<ProgramRun>> pending;
    int started = 0;
    int finished = 0;
    auto start_one = [&] {
        std::vector<std::string> command = {program_path("sigpong"), "-n", "5000"};
        if (started % 2 == 1) {
            command.push_back("-q");
        }
        ++started;
        pending.push_back(std::async(std::launch::async, [command] {
            ProgramSetup setup;
            setup.time_limit = std::chrono::seconds(120);
            return run_program(command, setup);
        }));
    };
    while (started < runs && pending.size() < parallel) {
        start_one();
    }
    while (!pending.empty()) {
        ProgramRun run = pending.front().get();
        pending.erase(pending.begin());
        ++finished;
        ASSERT_FALSE(run.timed_out) << "run " << finished << " hung";
        expect_exchange(run, 5000);
        if (started < runs) {
            start_one();
        }
    }
    EXPECT_EQ(finished, runs);
}

} // namespace
