#include "watchdog.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The watchdog's life: create the path and tell the manager the outcome (0 or an errno), then
// wait until the manager's end closes its end of the link, and remove the path.
[[noreturn]] void watch_path(const char* path, int link)
{
    setsid();
    const int descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const int outcome = descriptor < 0 ? errno : 0;
    if (descriptor >= 0) {
        close(descriptor);
    }
    // The manager may already be gone; that must not end the watchdog with SIGPIPE.
    send(link, &outcome, sizeof outcome, MSG_NOSIGNAL);
    if (outcome != 0) {
        _exit(1);
    }
    // The manager sends nothing: the read ends with its end.
    char ignored;
    while (read(link, &ignored, 1) < 0 && errno == EINTR) {
    }
    // A lazy detach succeeds while clients still hold the device open; their calls then fail.
    umount2(path, MNT_DETACH);
    unlink(path);
    _exit(0);
}

} // namespace

bool start_path_watchdog(const char* path)
{
    // The manager's end stays open for its whole life and is closed by its end only.
    int link[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0) {
        return false;
    }
    const pid_t watchdog = fork();
    if (watchdog < 0) {
        const int error = errno;
        close(link[0]);
        close(link[1]);
        errno = error;
        return false;
    }
    if (watchdog == 0) {
        close(link[0]);
        watch_path(path, link[1]);
    }
    close(link[1]);
    int outcome;
    ssize_t received;
    while ((received = recv(link[0], &outcome, sizeof outcome, MSG_WAITALL)) < 0 && errno == EINTR) {
    }
    if (received != static_cast<ssize_t>(sizeof outcome)) {
        errno = ECHILD; // the watchdog ended before it could tell
        return false;
    }
    if (outcome != 0) {
        errno = outcome;
        return false;
    }
    return true;
}
