// What the device reads about a requester: whether a thread's status shows it dying or ended, how
// many calls it has made, and which vectored call it waits in.
#include <fcntl.h>
#include <signal.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "requester_state.h"

namespace {

// A status text with the lines the device reads, the signal sets as the kernel writes them.
std::string status_text(std::uint64_t thread_pending, std::uint64_t process_pending, std::uint64_t blocked,
                        std::uint64_t ignored, std::uint64_t caught, int tracer = 0,
                        const char* state = "D (disk sleep)")
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "Name:\tclient\nState:\t%s\nTracerPid:\t%d\nSigQ:\t1/63457\nSigPnd:\t%016llx\n"
                  "ShdPnd:\t%016llx\nSigBlk:\t%016llx\nSigIgn:\t%016llx\nSigCgt:\t%016llx\nCapInh:\t0000000000000000\n",
                  state, tracer, static_cast<unsigned long long>(thread_pending),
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

// A zombie or a dead thread has ended whatever it has pending; a fatal signal makes any other dying.
TEST(RequesterState, AThreadHasEndedAsAZombieOrDeadAndIsDyingWithAFatalSignal)
{
    const struct {
        const char* what;
        std::string status;
        RequesterState state;
    } cases[] = {
        {"sleeping in a request", status_text(0, 0, 0, 0, 0), RequesterState::running},
        {"sleeping with SIGKILL pending", status_text(bit(SIGKILL), 0, 0, 0, 0), RequesterState::dying},
        {"running", status_text(0, 0, 0, 0, 0, 0, "R (running)"), RequesterState::running},
        {"a zombie", status_text(0, 0, 0, 0, 0, 0, "Z (zombie)"), RequesterState::ended},
        {"a zombie with SIGKILL pending", status_text(bit(SIGKILL), 0, 0, 0, 0, 0, "Z (zombie)"),
         RequesterState::ended},
        {"dead", status_text(0, 0, 0, 0, 0, 0, "X (dead)"), RequesterState::ended},
        {"an empty text (cannot be told)", "", RequesterState::running},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(state_in_status(c.status), c.state) << c.what;
    }
}

// A stopped process cannot take a signal at once, so the kernel leaves SIGTERM pending without
// its SIGKILL mark, as for a client waiting in a FUSE request; it dies once it runs again, is a
// zombie until it is reaped, and is gone after.
TEST(RequesterState, WatchesARealProcessDieAndEnd)
{
    EXPECT_EQ(RequesterWatch(gettid()).look(), RequesterState::running);
    EXPECT_EQ(RequesterWatch(0).look(), RequesterState::running);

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
    const RequesterWatch watch(child);
    kill(child, SIGSTOP);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    EXPECT_EQ(watch.look(), RequesterState::running);
    kill(child, SIGUSR1); // blocked: it stays pending and ends nothing
    EXPECT_EQ(watch.look(), RequesterState::running);
    kill(child, SIGTERM);
    EXPECT_EQ(watch.look(), RequesterState::dying);
    kill(child, SIGCONT);
    siginfo_t ended{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(watch.look(), RequesterState::ended) << "a zombie";
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(watch.look(), RequesterState::ended) << "a process that has gone";
    EXPECT_EQ(RequesterWatch(child).look(), RequesterState::ended) << "watched once gone";
}

// A thread of a running process is gone once it has returned; its process is not.
TEST(RequesterState, WatchesAThreadEndWhileItsProcessRuns)
{
    std::unique_ptr<RequesterWatch> watch;
    std::thread thread([&] {
        watch = std::make_unique<RequesterWatch>(gettid());
        EXPECT_EQ(watch->look(), RequesterState::running);
    });
    thread.join();
    EXPECT_EQ(watch->look(), RequesterState::ended);
    EXPECT_EQ(RequesterWatch(gettid()).look(), RequesterState::running);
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

namespace {

// The text of a system call as /proc shows it, with the pointers of a thread of the caller's own.
std::string syscall_text(long number, const char* arguments, const char* pointers = "0x7ffd2c9a1f28 0x7f3e8a91e59d")
{
    return std::to_string(number) + " " + arguments + " " + pointers + "\n";
}

constexpr const char* writev_arguments = "0x4 0x55d0a8e3c2a0 0x12c 0x0 0x0 0x0";

} // namespace

// Only a vectored call of the kind asked, made by the thread itself, names a call that may come in parts.
TEST(RequesterState, TellsAVectoredCallOfTheThreadsOwnFromOtherCalls)
{
    const struct {
        const char* what;
        std::string text;
        CallKind kind;
        bool vectored;
    } cases[] = {
        {"writev", syscall_text(20, writev_arguments), CallKind::write, true},
        {"pwritev", syscall_text(296, "0x4 0x55d0a8e3c2a0 0x12c 0x6 0x0 0x0"), CallKind::write, true},
        {"pwritev2", syscall_text(328, "0x4 0x55d0a8e3c2a0 0x12c 0xffffffffffffffff 0xffffffff 0x0"), CallKind::write,
         true},
        {"readv", syscall_text(19, writev_arguments), CallKind::read, true},
        {"preadv", syscall_text(295, writev_arguments), CallKind::read, true},
        {"preadv2", syscall_text(327, writev_arguments), CallKind::read, true},
        {"i386 writev", syscall_text(146, "0x4 0xffd1a2b0 0x12c 0x0 0x0 0x0", "0xffd1a290 0xf7f4b549"), CallKind::write,
         true},
        {"i386 readv", syscall_text(145, "0x4 0xffd1a2b0 0x12c 0x0 0x0 0x0", "0xffd1a290 0xf7f4b549"), CallKind::read,
         true},
        {"writev, asked as a read", syscall_text(20, writev_arguments), CallKind::read, false},
        {"readv, asked as a write", syscall_text(19, writev_arguments), CallKind::write, false},
        {"write", syscall_text(1, "0x4 0x55d0a8e3c2a0 0x3 0x0 0x0 0x0"), CallKind::write, false},
        {"read", syscall_text(0, "0x4 0x7ffd2c9a1f40 0x800 0x0 0x0 0x0"), CallKind::read, false},
        {"splice", syscall_text(275, "0x5 0x0 0x4 0x0 0x3 0x0"), CallKind::write, false},
        {"io_submit", syscall_text(209, "0x7f0a74f89000 0x1 0x7ffef7326190 0x0 0x0 0x0"), CallKind::write, false},
        {"an io_uring worker made during a writev", syscall_text(20, writev_arguments, "0x0 0x0"), CallKind::write,
         false},
        {"running", "running\n", CallKind::write, false},
        {"not in a call", "-1 0x7ffd2c9a1f28 0x7f3e8a91e59d\n", CallKind::write, false},
        {"an empty text (no such thread)", "", CallKind::write, false},
    };
    for (const auto& c : cases) {
        const std::string call = vectored_call(c.text, c.kind);
        EXPECT_EQ(!call.empty(), c.vectored) << c.what;
        if (c.vectored) {
            EXPECT_EQ(call + "\n", c.text) << c.what << ": the whole text, arguments and pointers";
        }
    }
}

// The text of a thread's system call, read as the device reads it.
std::string thread_syscall(pid_t thread)
{
    const std::string id = std::to_string(thread);
    std::ifstream file("/proc/" + id + "/task/" + id + "/syscall");
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Wait up to two seconds until the condition holds.
bool within_two_seconds(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A thread waiting in a readv shows that call, the same while it waits; waiting in a read, none.
TEST(RequesterState, ReadsTheVectoredCallAThreadWaitsIn)
{
    EXPECT_EQ(requester_vectored_call(0, CallKind::read), "");
    int pipe_ends[2];
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    for (const bool vectored : {true, false}) {
        SCOPED_TRACE(vectored ? "readv" : "read");
        pid_t reader_id = 0;
        std::thread reader([&] {
            reader_id = gettid();
            char first[4];
            char second[4];
            iovec pieces[] = {{first, sizeof first}, {second, sizeof second}};
            const ssize_t got = vectored ? readv(pipe_ends[0], pieces, 2) : read(pipe_ends[0], first, sizeof first);
            EXPECT_EQ(got, 1);
        });
        const std::string number = vectored ? "19 " : "0 ";
        EXPECT_TRUE(within_two_seconds([&] {
            return reader_id != 0 &&
                   thread_syscall(reader_id).rfind(number + "0x" + std::to_string(pipe_ends[0]), 0) == 0;
        })) << thread_syscall(reader_id);
        const std::string call = requester_vectored_call(reader_id, CallKind::read);
        if (vectored) {
            EXPECT_EQ(call + "\n", thread_syscall(reader_id));
            EXPECT_EQ(requester_vectored_call(reader_id, CallKind::read), call) << "moved while the call waits";
            EXPECT_EQ(requester_vectored_call(reader_id, CallKind::write), "");
        } else {
            EXPECT_EQ(call, "");
        }
        ASSERT_EQ(write(pipe_ends[1], "x", 1), 1);
        reader.join();
    }
    close(pipe_ends[0]);
    close(pipe_ends[1]);
}
