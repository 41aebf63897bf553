// semlock, semnamed and mutexlock started as a user starts them: their result lines and trace,
// their option errors, a failed thread creation, and semnamed's handling of the name "/duble".
#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "benchmark_checks.h"
#include "cycle_counter.h"
#include "cycle_rate.h"
#include "program_run.h"

namespace {

constexpr const char* duble = "/duble";
// Where glibc keeps the named semaphore "/duble".
constexpr const char* duble_file = "/dev/shm/sem.duble";

struct LockProgram {
    const char* name;
    const char* label;
    const char* thread_create_text;
};

const LockProgram lock_programs[] = {
    {"semlock", "; on semaphore - ", "thread create error"},
    {"semnamed", "; on semaphore - ", "thread create error"},
    {"mutexlock", "; on mutex - ", "thread create"},
};

void PrintTo(const LockProgram& program, std::ostream* out)
{
    *out << program.name;
}

// Every test starts and ends without a semaphore "/duble" (or anything in its place), also when
// it fails halfway; the tests that may touch it share a resource lock.
class WithoutDuble : public testing::Test {
protected:
    void SetUp() override { remove_duble(); }
    void TearDown() override { remove_duble(); }

    static void remove_duble()
    {
        sem_unlink(duble);
        rmdir(duble_file);
    }
};

// Check a finished run of n lock cycles per thread: two result lines of threads 2 and 3 with
// averages total ÷ n, then with a trace 2 × n marks, n of each thread, then with distributions
// two lines per thread in the order of the result lines, each of n intervals that sum to its total.
void expect_contention(const ProgramRun& run, const LockProgram& program, std::uint64_t cycles, bool traced,
                       bool distributed = false)
{
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = split_lines(run.out);
    ASSERT_EQ(lines.size(), 2u + (traced ? 1 : 0) + (distributed ? 4 : 0)) << run.out;
    ASSERT_EQ(run.out.back(), '\n');
    std::set<long> identities;
    std::vector<std::string> identities_in_order;
    std::vector<std::uint64_t> totals;
    for (size_t i = 0; i < 2; ++i) {
        const auto line = parse_thread_result_line(lines[i], program.label);
        ASSERT_TRUE(line.has_value()) << "line: " << lines[i];
        identities.insert(line->identity);
        identities_in_order.push_back(std::to_string(line->identity));
        totals.push_back(line->total);
        EXPECT_EQ(line->average, line->total / cycles) << lines[i];
    }
    EXPECT_EQ(identities, (std::set<long>{2, 3}));
    if (traced) {
        const std::string& trace = lines[2];
        EXPECT_EQ(trace.size(), 2 * cycles);
        EXPECT_EQ(static_cast<std::uint64_t>(std::count(trace.begin(), trace.end(), '2')), cycles);
        EXPECT_EQ(static_cast<std::uint64_t>(std::count(trace.begin(), trace.end(), '3')), cycles);
    }
    if (distributed) {
        const std::vector<ParsedDistribution> distributions =
            expect_distributions(run.out, identities_in_order, cycles);
        for (size_t i = 0; i < distributions.size(); ++i) {
            const DistributionSummary& summary = distributions[i].distribution.summary;
            EXPECT_LE(summary.count * summary.min, totals[i]) << run.out;
            EXPECT_GE(summary.count * summary.max, totals[i]) << run.out;
        }
    }
}

struct RunCase {
    std::vector<std::string> options;
    std::uint64_t cycles;
    bool traced;
    bool distributed = false;
};

void PrintTo(const RunCase& c, std::ostream* out)
{
    *out << testing::PrintToString(c.options);
}

class LockRuns : public WithoutDuble, public testing::WithParamInterface<std::tuple<LockProgram, RunCase>> {};

TEST_P(LockRuns, PrintTwoResultLinesAndTheTrace)
{
    const auto& [program, run_case] = GetParam();
    expect_contention(run_program(program_command(program.name, run_case.options)), program, run_case.cycles,
                      run_case.traced, run_case.distributed);
}

INSTANTIATE_TEST_SUITE_P(
    Options, LockRuns,
    testing::Combine(
        testing::ValuesIn(lock_programs),
        testing::Values(RunCase{{}, 1000, false}, RunCase{{"-n", "1"}, 1, false}, RunCase{{"-n", "1", "-v"}, 1, true},
                        RunCase{{"-n", "3", "-v"}, 3, true}, RunCase{{"-n", "1000", "-v"}, 1000, true},
                        RunCase{{"-v", "-v", "-n", "0x20"}, 32, true}, RunCase{{"-n", "010", "-v"}, 8, true},
                        RunCase{{"-n", "12abc", "-v"}, 12, true}, RunCase{{"-n", "0", "-v"}, 1000, true},
                        RunCase{{"-n", "-5", "-v"}, 1000, true}, RunCase{{"-n", "5", "-n", "0", "-v"}, 5, true},
                        RunCase{{"-n", "5", "-n", "7", "-v"}, 7, true}, RunCase{{"-n", "50000", "-v"}, 50000, true},
                        RunCase{{"-H"}, 1000, false, true}, RunCase{{"-n", "1", "-H"}, 1, false, true},
                        RunCase{{"-H", "-v", "-n", "3"}, 3, true, true},
                        RunCase{{"-n", "50000", "-H", "-v", "-H"}, 50000, true, true})));

class LockFailures : public WithoutDuble, public testing::WithParamInterface<LockProgram> {};

TEST_P(LockFailures, RefuseBadCommandLines)
{
    expect_refusals(GetParam().name,
                    {
                        {{"-x"}, "parse command line failed\n", "invalid option -- 'x'"},
                        {{"-t", "2"}, "parse command line failed\n", "invalid option -- 't'"},
                        {{"-n"}, "parse command line failed\n", "option requires an argument -- 'n'"},
                        {{"-v", "-n"}, "parse command line failed\n", "option requires an argument -- 'n'"},
                        {{"-n", "abc"}, "parse command line error\n", ""},
                        {{"-n", ""}, "parse command line error\n", ""},
                        {{"-n", "4294967296"}, "parse command line error\n", ""},
                    });
}

TEST_P(LockFailures, ReportAFailedThreadCreationWithTheirOwnText)
{
    expect_failed_thread_creation(GetParam().name, {"-v"}, "",
                                  std::string(GetParam().thread_create_text) + ": " + std::strerror(EAGAIN) + "\n");
}

// Two series of 2^31 − 1 recorded intervals of 8 bytes each: 32 GiB.
TEST_P(LockFailures, RefuseDistributionsLargerThanTheMemoryBeforeAnyThreadStarts)
{
    const double memory = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGE_SIZE));
    if (memory >= 2 * 2147483647.0 * sizeof(CycleCount)) {
        GTEST_SKIP() << "this machine's memory holds 2 × 2^31 recorded intervals; the run would start its threads";
    }
    const ProgramRun run = run_program(program_command(GetParam().name, {"-n", "2147483647", "-H"}));
    EXPECT_EQ(run.out, "distribution allocation\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 1);
}

INSTANTIATE_TEST_SUITE_P(Programs, LockFailures, testing::ValuesIn(lock_programs));

// The yield after each release lies outside the timed interval, and so does everything but the lock
// calls: with a yield that sleeps 2 ms, the average take-and-release stays far below 2 ms.
class LockIntervals : public WithoutDuble, public testing::WithParamInterface<LockProgram> {};

TEST_P(LockIntervals, TimeNeitherTheYieldNorTheLoopAroundTheLock)
{
    constexpr std::uint64_t cycles = 100;
    // A preloaded library comes before the sanitizer runtime, which would refuse to start.
    const ProgramRun run = run_program({"/usr/bin/env", std::string("LD_PRELOAD=") + SLEEPING_YIELD_LIBRARY,
                                        "ASAN_OPTIONS=verify_asan_link_order=0", program_path(GetParam().name), "-n",
                                        std::to_string(cycles)});
    expect_contention(run, GetParam(), cycles, false);
    const double two_milliseconds = static_cast<double>(cycles_per_second()) * 0.002;
    for (const std::string& line : split_lines(run.out)) {
        const auto result = parse_thread_result_line(line, GetParam().label);
        ASSERT_TRUE(result.has_value()) << line;
        EXPECT_LT(static_cast<double>(result->average), two_milliseconds / 20) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, LockIntervals, testing::ValuesIn(lock_programs));

const LockProgram& semnamed = lock_programs[1];

class Semnamed : public WithoutDuble {};

TEST_F(Semnamed, RemovesTheNameAfterARun)
{
    expect_contention(run_program(program_command("semnamed", {"-n", "100"})), semnamed, 100, false);
    const sem_t* reopened = sem_open(duble, 0);
    const int error = errno;
    EXPECT_EQ(reopened, SEM_FAILED);
    EXPECT_EQ(error, ENOENT);
}

// A leftover "/duble" at 0 is what a run killed while holding the semaphore leaves: reusing it
// would block both threads forever. At 2 it would let both threads hold the lock at once.
TEST_F(Semnamed, ALeftoverSemaphoreNeitherBlocksNorChangesTheRun)
{
    for (unsigned value : {0u, 1u, 2u}) {
        sem_t* leftover = sem_open(duble, O_CREAT | O_EXCL, 0600, value);
        ASSERT_NE(leftover, SEM_FAILED) << std::strerror(errno);
        sem_close(leftover);
        ProgramSetup setup;
        setup.time_limit = std::chrono::seconds(20);
        expect_contention(run_program(program_command("semnamed", {"-n", "2000", "-v"}), setup), semnamed, 2000, true);
        EXPECT_EQ(sem_open(duble, 0), SEM_FAILED) << "value " << value;
    }
}

TEST_F(Semnamed, ANameThatCannotBeRemovedEndsTheRunWithSemaphoreInit)
{
    if (mkdir(duble_file, 0700) != 0) {
        GTEST_SKIP() << "cannot create " << duble_file << ": " << std::strerror(errno);
    }
    const ProgramRun run = run_program(program_command("semnamed", {"-v"}));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("semaphore init: ") + std::strerror(EISDIR) + "\n");
    EXPECT_EQ(run.exit_status, 1);
}

// Watched while a long run holds it; the run is then ended by its time limit.
TEST_F(Semnamed, CreatesTheSemaphoreForItsOwnerOnly)
{
    ProgramSetup setup;
    setup.time_limit = std::chrono::seconds(2);
    setup.before_exec = [] { umask(0); };
    auto run = std::async(std::launch::async, [&setup] {
        return run_program(program_command("semnamed", {"-n", "100000000"}), setup);
    });
    struct stat status {};
    bool seen = false;
    while (!seen && run.wait_for(std::chrono::milliseconds(1)) == std::future_status::timeout) {
        seen = stat(duble_file, &status) == 0;
    }
    EXPECT_TRUE(seen) << "no " << duble_file << " during the run";
    if (seen) {
        EXPECT_EQ(status.st_mode & 07777, 0600u);
    }
    EXPECT_TRUE(run.get().timed_out);
}

} // namespace
