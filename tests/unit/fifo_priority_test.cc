// SCHED_FIFO for the programs: the refusal before anything runs, the step in the child and the
// read-back of what a process got.
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <thread>

#include "fifo_priority.h"
#include "program_run.h"

namespace {

TEST(FifoPriorityRefusal, OutOfRangeIsRefusedWithTheRange)
{
    for (const int priority : {0, -1, 100, INT_MIN, INT_MAX}) {
        EXPECT_EQ(fifo_priority_refusal(priority),
                  "priority " + std::to_string(priority) + " is outside SCHED_FIFO's range 1 to 99");
    }
}

// Exit status of a child that could not give up its right to real-time priorities.
constexpr int cannot_drop_privileges = 3;

// In a child: set RLIMIT_RTPRIO to rtprio and, as root, become nobody, which leaves no
// CAP_SYS_NICE; exits with cannot_drop_privileges when that cannot be done.
void drop_realtime_rights(rlim_t rtprio)
{
    const rlimit limit{rtprio, rtprio};
    if (setrlimit(RLIMIT_RTPRIO, &limit) != 0 || (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))) {
        _exit(cannot_drop_privileges);
    }
}

// The probe's answers for each priority in a child without CAP_SYS_NICE whose real-time limit is
// rtprio, one line each ("none" for no refusal), against the expected lines.
void expect_probe_answers(rlim_t rtprio, const std::vector<int>& priorities, const std::vector<std::string>& expected)
{
    const ProgramRun run = run_in_child([rtprio, &priorities] {
        drop_realtime_rights(rtprio);
        for (const int priority : priorities) {
            std::printf("%s\n", fifo_priority_refusal(priority).value_or("none").c_str());
        }
    });
    if (run.exit_status == cannot_drop_privileges) {
        GTEST_SKIP() << "cannot set RLIMIT_RTPRIO to " << rtprio
                     << " (raising it needs CAP_SYS_RESOURCE) and drop to an unprivileged user here";
    }
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(split_lines(run.out), expected);
}

TEST(FifoPriorityRefusal, WithoutTheRightItSaysWhatIsMissing)
{
    expect_probe_answers(
        0, {1, 50},
        {"SCHED_FIFO at priority 1: Operation not permitted (it needs CAP_SYS_NICE or an RLIMIT_RTPRIO "
         "of at least 1, which is 0 here)",
         "SCHED_FIFO at priority 50: Operation not permitted (it needs CAP_SYS_NICE or an RLIMIT_RTPRIO "
         "of at least 50, which is 0 here)"});
}

TEST(FifoPriorityRefusal, AnUnprivilegedUserGetsWhatItsLimitAllows)
{
    expect_probe_answers(10, {10, 11},
                         {"none", "SCHED_FIFO at priority 11: Operation not permitted (it needs CAP_SYS_NICE or an "
                                  "RLIMIT_RTPRIO of at least 11, which is 10 here)"});
}

TEST(FifoPriorityRefusal, AnAllowedPriorityLeavesTheProbingProcessAsItWas)
{
    const std::optional<SchedulingState> before = read_scheduling(getpid());
    const std::optional<std::string> refusal = fifo_priority_refusal(1);
    if (refusal && geteuid() != 0) {
        GTEST_SKIP() << "no right to SCHED_FIFO here: " << *refusal;
    }
    EXPECT_EQ(refusal, std::nullopt);
    // Priority 1 under a real-time limit of 0 comes of CAP_SYS_NICE, which allows the whole range
    // up to 99, the top of it included; so does a limit of 99.
    rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_RTPRIO, &limit), 0);
    if (limit.rlim_cur == 0 || limit.rlim_cur >= 99) {
        EXPECT_EQ(fifo_priority_refusal(99), std::nullopt);
    }
    EXPECT_EQ(read_scheduling(getpid()), before);
}

// What a forked child said in one byte after running `inside`, and its scheduling as read while
// it then waits; the child is killed and reaped before this returns (got is -1 when the fork or
// the pipe failed, 0 when the child said nothing).
struct PausedChild {
    pid_t pid = -1;
    ssize_t got = -1;
    char said = 0;
    std::optional<SchedulingState> state;
};

PausedChild ask_a_paused_child(const std::function<char()>& inside)
{
    PausedChild asked;
    int ends[2];
    if (pipe(ends) != 0) {
        return asked;
    }
    asked.pid = fork();
    if (asked.pid == 0) {
        close(ends[0]);
        const char said = inside();
        [[maybe_unused]] const ssize_t written = write(ends[1], &said, 1);
        pause();
        _exit(0);
    }
    close(ends[1]);
    if (asked.pid > 0) {
        asked.got = read(ends[0], &asked.said, 1);
        asked.state = read_scheduling(asked.pid);
        kill(asked.pid, SIGKILL);
        waitpid(asked.pid, nullptr, 0);
    }
    close(ends[0]);
    return asked;
}

// A child that enters SCHED_FIFO at priority 7, starts a thread, and tells through a pipe the
// priority that thread runs at; then waits to be killed.
TEST(FifoPriority, TheChildAndItsLaterThreadsRunAtIt)
{
    if (fifo_priority_refusal(7)) {
        GTEST_SKIP() << "no right to SCHED_FIFO priority 7 here";
    }
    const PausedChild child = ask_a_paused_child([] {
        char answer = 0;
        if (enter_fifo_priority(7) == 0) {
            std::thread([&answer] {
                int policy;
                sched_param parameters;
                pthread_getschedparam(pthread_self(), &policy, &parameters);
                answer = policy == SCHED_FIFO ? static_cast<char>(parameters.sched_priority) : -1;
            }).join();
        }
        return answer;
    });
    ASSERT_EQ(child.got, 1);
    EXPECT_EQ(child.said, 7);
    EXPECT_EQ(child.state, (SchedulingState{"SCHED_FIFO", 7}));
    EXPECT_EQ(read_scheduling(child.pid), std::nullopt); // reaped: no such process any more
}

// Each policy a process can take is read back by its name, the reset-on-fork flag aside; SCHED_RR
// only where this test may have it.
TEST(FifoPriority, ReadsBackEachPolicyByName)
{
    const struct {
        int policy;
        int priority;
        SchedulingState read;
    } cases[] = {
        {SCHED_OTHER, 0, {"SCHED_OTHER", 0}}, {SCHED_BATCH, 0, {"SCHED_BATCH", 0}},
        {SCHED_IDLE, 0, {"SCHED_IDLE", 0}},   {SCHED_OTHER | SCHED_RESET_ON_FORK, 0, {"SCHED_OTHER", 0}},
        {SCHED_RR, 3, {"SCHED_RR", 3}},
    };
    for (const auto& c : cases) {
        const PausedChild child = ask_a_paused_child([&c] {
            sched_param parameters{};
            parameters.sched_priority = c.priority;
            return sched_setscheduler(0, c.policy, &parameters) == 0 ? char{1} : char{0};
        });
        ASSERT_EQ(child.got, 1) << c.read.policy;
        if (child.said == 0) {
            EXPECT_EQ(c.policy, SCHED_RR) << "only SCHED_RR needs a right this test may lack";
            continue;
        }
        EXPECT_EQ(child.state, c.read) << c.read.policy;
    }
}

TEST(FifoPriority, EnteringItWithoutTheRightGivesTheErrorNumber)
{
    const ProgramRun run = run_in_child([] {
        drop_realtime_rights(0);
        _exit(enter_fifo_priority(1) == EPERM && enter_fifo_priority(0) == EINVAL ? 0 : 1);
    });
    if (run.exit_status == cannot_drop_privileges) {
        GTEST_SKIP() << "cannot set RLIMIT_RTPRIO to 0 and drop to an unprivileged user here";
    }
    EXPECT_EQ(run.exit_status, 0);
}

} // namespace
