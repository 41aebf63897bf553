// What the device reads about a requester: whether a thread's status shows it dying.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "requester_state.h"

namespace {

// A status text with the lines the device reads, the signal sets as the kernel writes them.
std::string status_text(std::uint64_t thread_pending, std::uint64_t process_pending, std::uint64_t blocked,
                        std::uint64_t ignored, std::uint64_t caught, int tracer = 0)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "Name:\tclient\nState:\tD (disk sleep)\nTracerPid:\t%d\nSigQ:\t1/63457\nSigPnd:\t%016llx\n"
                  "ShdPnd:\t%016llx\nSigBlk:\t%016llx\nSigIgn:\t%016llx\nSigCgt:\t%016llx\nCapInh:\t0000000000000000\n",
                  tracer, static_cast<unsigned long long>(thread_pending),
                  static_cast<unsigned long long>(process_pending), static_cast<unsigned long long>(blocked),
                  static_cast<unsigned long long>(ignored), static_cast<unsigned long long>(caught));
    return text;
}

constexpr std::uint64_t bit(int signal_number)
{
    return std::uint64_t{1} << (signal_number - 1);
}

TEST(RequesterState, AThreadIsDyingWhenAPendingSignalWillEndItsProcess)
{
    const struct {
        const char* what;
        std::string status;
        bool dying;
    } cases[] = {
        {"nothing pending", status_text(0, 0, 0, 0, 0), false},
        {"SIGKILL for the thread", status_text(bit(SIGKILL), 0, 0, 0, 0), true},
        {"SIGKILL for the process", status_text(0, bit(SIGKILL), 0, 0, 0), true},
        {"SIGKILL while traced", status_text(bit(SIGKILL), 0, 0, 0, 0, 77), true},
        {"SIGINT, default action", status_text(0, bit(SIGINT), 0, 0, 0), true},
        {"SIGTERM for the thread", status_text(bit(SIGTERM), 0, 0, 0, 0), true},
        {"a real-time signal", status_text(0, bit(SIGRTMIN + 3), 0, 0, 0), true},
        {"SIGINT caught", status_text(0, bit(SIGINT), 0, 0, bit(SIGINT)), false},
        {"SIGINT blocked", status_text(0, bit(SIGINT), bit(SIGINT), 0, 0), false},
        {"SIGINT ignored", status_text(0, bit(SIGINT), 0, bit(SIGINT), 0), false},
        {"SIGINT while traced", status_text(0, bit(SIGINT), 0, 0, 0, 77), false},
        {"a stop", status_text(0, bit(SIGSTOP) | bit(SIGTSTP) | bit(SIGTTIN) | bit(SIGTTOU), 0, 0, 0), false},
        {"signals ignored by default",
         status_text(0, bit(SIGCHLD) | bit(SIGCONT) | bit(SIGURG) | bit(SIGWINCH), 0, 0, 0), false},
        {"a caught signal beside a fatal one", status_text(0, bit(SIGALRM) | bit(SIGINT), 0, 0, bit(SIGALRM)), true},
        {"an empty text (no such thread)", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fatal_signal_pending(c.status), c.dying) << c.what;
    }
}

// A stopped process cannot take a signal at once, so the kernel leaves SIGTERM pending without
// its SIGKILL mark, as for a client waiting in a FUSE request; it dies once it runs again.
TEST(RequesterState, ReadsWhetherARealProcessIsDying)
{
    EXPECT_FALSE(requester_dying(gettid()));
    EXPECT_FALSE(requester_dying(0));

    // Blocked before the fork, so that the child blocks it before the test can stop it.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &blocked, &before);
    const pid_t child = fork();
    if (child == 0) {
        for (;;) {
            pause();
        }
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    ASSERT_GE(child, 0);
    kill(child, SIGSTOP);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    EXPECT_FALSE(requester_dying(child));
    kill(child, SIGUSR1); // blocked: it stays pending and ends nothing
    EXPECT_FALSE(requester_dying(child));
    kill(child, SIGTERM);
    EXPECT_TRUE(requester_dying(child));
    kill(child, SIGCONT);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_FALSE(requester_dying(child)) << "a process that has gone";
}

// The count of a thread's calls, as the kernel keeps it.
TEST(RequesterState, CountsTheCallsAThreadHasMade)
{
    EXPECT_EQ(finished_calls("rchar: 12\nwchar: 5\nsyscr: 3\nsyscw: 7\nread_bytes: 0\n", CallKind::read), 3u);
    EXPECT_EQ(finished_calls("rchar: 12\nwchar: 5\nsyscr: 3\nsyscw: 7\nread_bytes: 0\n", CallKind::write), 7u);
    EXPECT_EQ(finished_calls("", CallKind::write), std::nullopt);
    EXPECT_EQ(requester_finished_calls(0, CallKind::write), std::nullopt);

    const pid_t self = gettid();
    const auto writes = requester_finished_calls(self, CallKind::write);
    ASSERT_TRUE(writes) << "no I/O counters in /proc";
    const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(sink, 0);
    ASSERT_EQ(write(sink, "x", 1), 1);
    ASSERT_EQ(write(sink, "y", 1), 1);
    close(sink);
    const auto after = requester_finished_calls(self, CallKind::write);
    ASSERT_TRUE(after);
    EXPECT_GE(*after, *writes + 2);
    EXPECT_EQ(requester_finished_calls(self, CallKind::write), after) << "moved with no write call";
}

} // namespace
