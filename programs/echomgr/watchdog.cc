#include "watchdog.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

namespace {

// The manager's end of the link, open for its whole life and closed by its end only.
int watchdog_link = -1;

// The watchdog program: beside the manager's own executable. Empty, with errno set, when the
// manager cannot tell where that is.
std::string watchdog_program()
{
    char executable[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length <= 0) {
        return {};
    }
    const std::string manager(executable, static_cast<size_t>(length));
    return manager.substr(0, manager.rfind('/') + 1) + "wmng-watchdog";
}

} // namespace

WatchdogStart start_path_watchdog(const char* path)
{
    const std::string program = watchdog_program();
    if (program.empty() || access(program.c_str(), X_OK) != 0) {
        return WatchdogStart::not_started;
    }
    int link[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0) {
        return WatchdogStart::not_started;
    }
    const char* const arguments[] = {program.c_str(), path, nullptr};
    const pid_t watchdog = fork();
    if (watchdog < 0) {
        const int error = errno;
        close(link[0]);
        close(link[1]);
        errno = error;
        return WatchdogStart::not_started;
    }
    if (watchdog == 0) {
        // The link becomes standard input and output (above 2 first, in case it is 0 or 1 itself).
        const int moved = fcntl(link[1], F_DUPFD_CLOEXEC, 3);
        dup2(moved, STDIN_FILENO);
        dup2(moved, STDOUT_FILENO);
        close_range(3, ~0U, 0);
        execv(arguments[0], const_cast<char* const*>(arguments));
        _exit(127);
    }
    close(link[1]);
    watchdog_link = link[0];
    int outcome;
    ssize_t received;
    while ((received = recv(watchdog_link, &outcome, sizeof outcome, MSG_WAITALL)) < 0 && errno == EINTR) {
    }
    if (received != static_cast<ssize_t>(sizeof outcome)) {
        errno = ECHILD; // the watchdog ended before it could tell
        return WatchdogStart::not_started;
    }
    if (outcome != 0) {
        errno = outcome;
        return WatchdogStart::path_refused;
    }
    return WatchdogStart::started;
}

int watchdog_descriptor()
{
    return watchdog_link;
}
