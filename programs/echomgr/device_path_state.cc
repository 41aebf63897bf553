#include "device_path_state.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace {

// How long the server of a mount may take to answer, in milliseconds.
constexpr int answer_limit_ms = 1000;

// What statx said of the path.
struct Look {
    int error = 0; // 0, or the errno of the failed call
    struct statx status {};
};

// Ask for the path's attributes afresh, so that a dead mount shows even while the kernel still
// holds attributes of it.
Look look_at(const char* path)
{
    Look look;
    constexpr unsigned int wanted = STATX_TYPE | STATX_MODE | STATX_UID;
    if (statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC, wanted, &look.status) != 0) {
        look.error = errno;
    }
    return look;
}

PathState state_of(const Look& look)
{
    switch (look.error) {
    case 0:
        break;
    case ENOENT:
        return PathState::absent;
    case ENOTCONN:     // the server's end was closed
    case ECONNABORTED: // it was closed while this request waited
        return PathState::dead_mount;
    default:
        return PathState::other;
    }
    const struct statx& status = look.status;
    const bool mount_root = (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                            (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    if (mount_root) {
        return PathState::live_mount;
    }
    const bool placeholder = S_ISREG(status.stx_mode) && (status.stx_mode & 07777) == 0 && status.stx_uid == geteuid();
    return placeholder ? PathState::placeholder : PathState::other;
}

} // namespace

PathState device_path_state(const char* path)
{
    // A server that does not answer (a stopped manager) holds the question as long as it likes,
    // so a child process asks it and is killed when it takes too long; a question that no server
    // has taken yet ends with its asker. (A thread of this process that stayed blocked would hold
    // up anything that stops every thread, a leak checker at the process's end among them.)
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return PathState::other;
    }
    const pid_t asker = fork();
    if (asker == 0) {
        const Look look = look_at(path);
        [[maybe_unused]] const ssize_t written = write(ends[1], &look, sizeof look);
        _exit(0);
    }
    close(ends[1]);
    Look look;
    pollfd answer{ends[0], POLLIN, 0};
    const bool answered = asker > 0 && poll(&answer, 1, answer_limit_ms) > 0 &&
                          read(ends[0], &look, sizeof look) == static_cast<ssize_t>(sizeof look);
    close(ends[0]);
    if (asker < 0) {
        return PathState::other;
    }
    if (!answered) {
        kill(asker, SIGKILL);
    }
    // Reaped once it has ended; an asker whose question a server took and never answers is left.
    const auto reap_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answer_limit_ms);
    while (waitpid(asker, nullptr, WNOHANG) == 0 && std::chrono::steady_clock::now() < reap_deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return answered ? state_of(look) : PathState::live_mount;
}
