// The child-process runner: input and output exchanged together, no side effect on the caller's
// signals, and no descriptor left behind when a step fails.
#include "child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace {

using namespace std::chrono_literals;

int open_descriptors()
{
    int count = 0;
    DIR* const directory = opendir("/proc/self/fd");
    while (readdir(directory) != nullptr) {
        ++count;
    }
    closedir(directory);
    return count;
}

// The smallest descriptor limit that leaves exactly slots descriptors free to be opened.
rlim_t limit_with_free_slots(int slots)
{
    int fd = 0;
    for (int free_seen = 0;; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF && ++free_seen > slots) {
            return static_cast<rlim_t>(fd);
        }
    }
}

ChildRun run_command(const std::vector<std::string>& command, std::string input)
{
    const std::vector<char*> arguments = argument_vector(command);
    return run_child([&] { exec_program(arguments); }, std::move(input), 60s);
}

// cat answers as it reads: with the whole input written first, both sides would wait for ever
// once the pipes are full.
TEST(ChildProcess, ATalkativeChildGetsALargeInputWhileItsOutputIsRead)
{
    std::string input(8 << 20, 'x');
    for (size_t i = 0; i < input.size(); i += 4096) {
        input[i] = static_cast<char>('a' + i / 4096 % 26);
    }
    const ChildRun run = run_command({"/bin/cat"}, input);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(run.out == input) << run.out.size() << " bytes came back of " << input.size();
}

// A child that never reads its input ends the write with EPIPE; the caller neither dies of
// SIGPIPE nor finds its disposition or mask changed afterwards.
TEST(ChildProcess, AChildThatIgnoresItsInputLeavesTheCallersSignalsAlone)
{
    struct sigaction before {};
    sigaction(SIGPIPE, nullptr, &before);
    ASSERT_EQ(before.sa_handler, SIG_DFL);
    sigset_t mask_before;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask_before);

    const ChildRun run = run_command({"/bin/true"}, std::string(4 << 20, 'y'));
    EXPECT_EQ(run.exit_status, 0);

    struct sigaction after {};
    sigaction(SIGPIPE, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
    sigset_t mask_after;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask_after);
    EXPECT_EQ(sigismember(&mask_after, SIGPIPE), sigismember(&mask_before, SIGPIPE));
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST(ChildProcess, LeavesNoDescriptorOpenAfterARunOrAFailedStart)
{
    const int before = open_descriptors();
    run_command({"/bin/echo", "hello"}, "input");
    EXPECT_EQ(open_descriptors(), before);

    // Room for two pipes only: the third fails, and the two already made must be closed.
    rlimit saved;
    getrlimit(RLIMIT_NOFILE, &saved);
    rlimit tight = saved;
    tight.rlim_cur = limit_with_free_slots(4);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    EXPECT_THROW(start_child([] {}, ""), std::runtime_error);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(open_descriptors(), before);
}

} // namespace
