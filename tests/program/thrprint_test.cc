// thrprint started as a user starts it: up to ten whole identity lines of one process.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <regex>
#include <string>
#include <vector>

#include "benchmark_checks.h"
#include "program_run.h"

namespace {

// The kernel gives process and thread IDs below this bound; a pthread_t, an address, lies far above.
long pid_max()
{
    long bound = 0;
    std::ifstream("/proc/sys/kernel/pid_max") >> bound;
    return bound;
}

// Check one run: status 0 and up to ten whole lines, all of one process, each with a kernel
// thread ID that is not the process ID (the main thread's).
void expect_identity_lines(const ProgramRun& run)
{
    static const long id_bound = pid_max();
    static const std::regex form(R"(^pid (\d+), tid (\d+)$)");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = split_lines(run.out);
    EXPECT_LE(lines.size(), 10u);
    EXPECT_TRUE(run.out.empty() || run.out.back() == '\n') << run.out;
    std::string process;
    for (const std::string& line : lines) {
        std::smatch match;
        EXPECT_TRUE(std::regex_match(line, match, form)) << "line: " << line;
        if (match.empty()) {
            continue;
        }
        if (process.empty()) {
            process = match[1];
        }
        EXPECT_EQ(match[1], process) << run.out;
        EXPECT_NE(match[2], process) << run.out;
        EXPECT_LT(std::stol(match[2]), id_bound) << "not a kernel thread ID: " << line;
    }
}

// main returns without waiting, so each run shows its own share of the ten lines; many runs
// cover the range, also runs whose end comes while a thread is writing its line.
TEST(Thrprint, PrintsUpToTenWholeIdentityLinesOfOneProcess)
{
    constexpr int runs = 200;
    constexpr int parallel = 8;
    for (int first = 0; first < runs; first += parallel) {
        std::vector<std::future<ProgramRun>> batch;
        for (int i = 0; i < parallel; ++i) {
            batch.push_back(std::async(std::launch::async, [] { return run_program({program_path("thrprint")}); }));
        }
        for (std::future<ProgramRun>& run : batch) {
            expect_identity_lines(run.get());
        }
        if (HasFailure()) {
            return;
        }
    }
}

TEST(Thrprint, ReportsAFailedThreadCreation)
{
    expect_failed_thread_creation("thrprint", {}, "", "thrprint: pthread_create(): Resource temporarily unavailable\n");
}

} // namespace
