// priobeat started as a parent starts it: the reports it queues, their pace and value, the
// priority it sets or says it cannot set, and its end once its parent is gone.
#include <linux/capability.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "priority.h"
#include "program_run.h"
#include "syscall_filter.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

// How late a report may come: the program's start-up and this process's wake-up, on a busy machine.
constexpr Milliseconds lateness = 1500ms;

const int round_robin_maximum = sched_get_priority_max(SCHED_RR);

// One report as received: the value it carried and when it came, counted from the program's start.
struct Report {
    int value;
    Milliseconds after_start;
};

sigset_t report_signal()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    return set;
}

// Wait for count reports from the program, until limit after its start. Each must be a queued
// SIGUSR1 from that program.
std::vector<Report> wait_for_reports(const StartedProgram& program, std::size_t count, Milliseconds limit)
{
    const sigset_t set = report_signal();
    const Clock::time_point deadline = program.started_at() + limit;
    std::vector<Report> reports;
    while (reports.size() < count && Clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
        const timespec timeout{static_cast<time_t>(left.count() / 1'000'000'000),
                               static_cast<long>(left.count() % 1'000'000'000)};
        siginfo_t info;
        if (sigtimedwait(&set, &info, &timeout) != SIGUSR1) {
            continue;
        }
        const auto after_start = std::chrono::duration_cast<Milliseconds>(Clock::now() - program.started_at());
        EXPECT_EQ(info.si_pid, program.pid());
        EXPECT_EQ(info.si_code, SI_QUEUE);
        reports.push_back({info.si_value.sival_int, after_start});
    }
    return reports;
}

// This process is the reporter's parent: it keeps SIGUSR1 blocked and takes the reports with
// sigtimedwait.
class PriobeatTest : public testing::Test {
protected:
    void SetUp() override
    {
        const sigset_t set = report_signal();
        sigprocmask(SIG_BLOCK, &set, &saved_mask_);
    }

    void TearDown() override
    {
        // A report still pending would end this process once SIGUSR1 is unblocked.
        const sigset_t set = report_signal();
        const timespec now{0, 0};
        while (sigtimedwait(&set, nullptr, &now) == SIGUSR1) {
        }
        sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
    }

private:
    sigset_t saved_mask_;
};

struct ReportCase {
    std::vector<std::string> arguments;
    int interval;                // seconds
    std::optional<int> priority; // the value reported; none: the priority it inherits
};

void PrintTo(const ReportCase& c, std::ostream* out)
{
    *out << testing::PrintToString(c.arguments);
}

class PriobeatReports : public PriobeatTest, public testing::WithParamInterface<ReportCase> {};

// Start the reporter with its arguments and setup, take its first reports and check their pace
// and value: two reports where the interval is short, one where it is longer.
void expect_reports(const std::vector<std::string>& arguments, int interval_seconds, int expected,
                    const ProgramSetup& setup = {})
{
    std::vector<std::string> command = {program_path("priobeat")};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const std::size_t wanted = interval_seconds == 1 ? 2 : 1;
    const Milliseconds interval = std::chrono::seconds(interval_seconds);
    StartedProgram program(command, setup);
    const std::vector<Report> reports =
        wait_for_reports(program, wanted, interval * static_cast<int>(wanted) + lateness);
    const ProgramRun run = program.stop();

    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.end_signal, SIGKILL) << "it ended by itself, status " << run.exit_status;
    ASSERT_EQ(reports.size(), wanted);
    // The first report one interval after the start, not at once.
    EXPECT_GE(reports[0].after_start, interval - 10ms);
    EXPECT_LE(reports[0].after_start, interval + lateness);
    if (wanted == 2) {
        const Milliseconds gap = reports[1].after_start - reports[0].after_start;
        EXPECT_GE(gap, interval - 500ms);
        EXPECT_LE(gap, interval + lateness);
    }
    for (const Report& report : reports) {
        EXPECT_EQ(report.value, expected);
    }
}

TEST_P(PriobeatReports, ComeEveryIntervalWithThePriority)
{
    const ReportCase& c = GetParam();
    if (c.priority && geteuid() != 0) {
        GTEST_SKIP() << "setting a real-time priority needs root";
    }
    expect_reports(c.arguments, c.interval, c.priority.value_or(getprio()));
}

// Arguments that are no number, out of range or below 1 are ignored: the interval stays 5
// seconds, the priority stays the inherited one. Further arguments are ignored.
INSTANTIATE_TEST_SUITE_P(Arguments, PriobeatReports,
                         testing::Values(ReportCase{{"1"}, 1, std::nullopt}, ReportCase{{"0x3"}, 3, std::nullopt},
                                         ReportCase{{"02"}, 2, std::nullopt}, ReportCase{{"1", "7"}, 1, 7},
                                         ReportCase{{"1", "0x5", "9"}, 1, 5},
                                         ReportCase{{"1", std::to_string(round_robin_maximum)}, 1, round_robin_maximum},
                                         ReportCase{{"1", std::to_string(round_robin_maximum + 1)}, 1, std::nullopt},
                                         ReportCase{{"1", "0"}, 1, std::nullopt},
                                         ReportCase{{"1", "-3"}, 1, std::nullopt},
                                         ReportCase{{"1", "abc"}, 1, std::nullopt},
                                         ReportCase{{"1", "4294967303"}, 1, std::nullopt},
                                         ReportCase{{}, 5, std::nullopt}, ReportCase{{"0"}, 5, std::nullopt},
                                         ReportCase{{"-3"}, 5, std::nullopt}, ReportCase{{"abc"}, 5, std::nullopt},
                                         ReportCase{{"4294967297"}, 5, std::nullopt}));

TEST_F(PriobeatTest, SaysSetPriorityWithoutTheRightAndGoesOn)
{
    ProgramSetup setup;
    setup.before_exec = [] {
        const rlimit no_realtime{0, 0};
        setrlimit(RLIMIT_RTPRIO, &no_realtime);
        // Root has the right through CAP_SYS_NICE: the program starts without it, as root still,
        // so that its reports may reach this process.
        if (geteuid() == 0) {
            prctl(PR_CAPBSET_DROP, CAP_SYS_NICE, 0, 0, 0);
        }
    };
    StartedProgram program({program_path("priobeat"), "1", "5"}, setup);
    const std::vector<Report> reports = wait_for_reports(program, 1, 1s + lateness);
    const ProgramRun run = program.stop();
    ASSERT_EQ(reports.size(), 1u) << run.err;
    if (run.err.empty() && reports[0].value == 5) {
        GTEST_SKIP() << "CAP_SYS_NICE could not be taken away (kept in the inheritable set?)";
    }
    EXPECT_EQ(run.err, "set priority: Operation not permitted\n");
    EXPECT_EQ(reports[0].value, getprio());
    EXPECT_EQ(run.end_signal, SIGKILL) << "it ended by itself, status " << run.exit_status;
}

// An intermediate parent starts the reporter (running reporter_setup in it before the exec),
// takes its first report, so that the reporter has surely noted it as its parent, and ends. The
// reporter, adopted by this process, must end with status 0 and must not take its new parent for
// the old one.
void expect_end_after_parent(const std::function<void()>& reporter_setup)
{
    // Orphaned descendants of this process come to it, so that it can see how the reporter ends.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
    const std::string priobeat = program_path("priobeat");
    ProgramSetup setup;
    setup.blocked_signals = {SIGUSR1};
    setup.time_limit = 15s; // the reporter holds the parent's output streams until it ends
    const ProgramRun parent = run_in_child(
        [&] {
            const pid_t reporter = fork();
            if (reporter == 0) {
                if (reporter_setup) {
                    reporter_setup();
                }
                execl(priobeat.c_str(), priobeat.c_str(), "1", nullptr);
                _exit(127);
            }
            const sigset_t set = report_signal();
            const timespec limit{10, 0};
            siginfo_t info;
            if (reporter < 0 || sigtimedwait(&set, &info, &limit) != SIGUSR1 || info.si_pid != reporter) {
                _exit(1);
            }
            std::printf("%d\n", static_cast<int>(reporter));
        },
        setup);
    prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);

    ASSERT_EQ(parent.exit_status, 0) << "no first report reached the intermediate parent";
    EXPECT_FALSE(parent.timed_out) << "the reporter outlived its parent";
    const pid_t reporter = std::stoi(parent.out);
    int status = 0;
    ASSERT_EQ(waitpid(reporter, &status, 0), reporter);
    EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(parent.err, "");

    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGUSR1)) << "the reporter signalled the process that adopted it";
}

TEST_F(PriobeatTest, EndsOnceItsParentHasEndedAndSignalsNoOneElse)
{
    expect_end_after_parent({});
}

// Without pidfd_open, missing (ENOSYS, before Linux 5.3) or refused (EPERM, a seccomp filter),
// the reporter names its parent by ID: its reports still come, and once the parent has ended it
// still ends and signals no one.
class PriobeatWithoutPidfd : public PriobeatTest, public testing::WithParamInterface<int> {
protected:
    const SyscallFilter no_pidfd_{{{SCMP_SYS(pidfd_open), GetParam(), {}}}};
};

TEST_P(PriobeatWithoutPidfd, ReportsEveryInterval)
{
    ProgramSetup setup;
    setup.before_exec = [this] { no_pidfd_.install(); };
    expect_reports({"1"}, 1, getprio(), setup);
}

TEST_P(PriobeatWithoutPidfd, EndsOnceItsParentHasEnded)
{
    expect_end_after_parent([this] { no_pidfd_.install(); });
}

INSTANTIATE_TEST_SUITE_P(Errors, PriobeatWithoutPidfd, testing::Values(ENOSYS, EPERM),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(strerrorname_np(info.param));
                         });

// The reporter's parent has ended before the reporter starts, so the namespace's init (its PID 1,
// code of this test) has adopted it: it must end at once with status 0 and signal no one.
TEST(PriobeatAdopted, ByInitBeforeItStartsEndsAndSignalsNoOne)
{
    const std::string priobeat = program_path("priobeat");
    const ProgramRun run = run_in_child([&] {
        if (unshare(CLONE_NEWPID) != 0) {
            std::printf("unshare: %s\n", std::strerror(errno));
            _exit(2);
        }
        const pid_t init = fork(); // PID 1 of the new namespace
        if (init != 0) {
            int status = 0;
            waitpid(init, &status, 0);
            _exit(init > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 1);
        }
        // Blocked, a report to init stays pending where it can be seen: unblocked and not caught,
        // the kernel would drop it, since init takes no signal's default action from its own namespace.
        const sigset_t set = report_signal();
        sigprocmask(SIG_BLOCK, &set, nullptr);
        const pid_t starter = fork();
        if (starter == 0) {
            if (fork() == 0) {
                while (getppid() != 1) { // until the starter has ended and init has adopted this process
                    usleep(1000);
                }
                execl(priobeat.c_str(), priobeat.c_str(), "1", nullptr);
                _exit(127);
            }
            _exit(0);
        }
        waitpid(starter, nullptr, 0);
        // The reporter is the only other child init gets; with interval 1, a report would come after 1 s.
        int status = 0;
        bool ended = false;
        for (int waited_ms = 0; waited_ms < 3000 && !ended; waited_ms += 10) {
            ended = waitpid(-1, &status, WNOHANG) > 0;
            usleep(10'000);
        }
        sigset_t pending;
        sigpending(&pending);
        if (!ended) {
            std::printf("reporter still running");
        } else if (WIFEXITED(status)) {
            std::printf("reporter exited with status %d", WEXITSTATUS(status));
        } else {
            std::printf("reporter ended by signal %d", WTERMSIG(status));
        }
        std::printf(", init %s\n", sigismember(&pending, SIGUSR1) ? "signalled" : "not signalled");
        // Init's end ends every process left in the namespace.
    });
    if (run.exit_status == 2) {
        GTEST_SKIP() << "no PID namespace of its own: " << run.out;
    }
    EXPECT_EQ(run.out, "reporter exited with status 0, init not signalled\n");
    EXPECT_EQ(run.exit_status, 0) << run.err;
}

} // namespace
