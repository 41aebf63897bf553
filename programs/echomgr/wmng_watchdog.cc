// wmng-watchdog: the echo manager's watchdog, which owns the device path.
//
// Started by echomgr with its standard input and output on a socket to the manager. It creates
// the path as an empty regular file of mode 0000 (the mount point) and writes the outcome to
// standard output: an int, 0 or the errno. It then waits until the manager's end closes the
// socket, however the manager ends, detaches whatever is mounted on the path and removes the
// file. It ignores SIGTERM, SIGINT and SIGHUP, so that a stop meant for the manager leaves it to
// clean up; and its name shares nothing with the manager's, so that pkill echomgr (by name or
// with -f) does not reach it.
//
//   wmng-watchdog path      (started by echomgr only)
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "device_path_state.h"

namespace {

// Detach the ended manager's mount, and whatever was stacked on it, and remove the file made for
// it. A live mount there belongs to a manager started since (this watchdog was held up), and a
// file other than the one made here belongs to someone else: both are left alone.
void remove_path(const char* path, const struct stat& created)
{
    for (;;) {
        struct stat now;
        if (lstat(path, &now) == 0 && now.st_dev == created.st_dev && now.st_ino == created.st_ino) {
            unlink(path);
            return;
        }
        // A lazy detach succeeds while clients still hold the device open; their calls then fail.
        if (device_path_state(path) == PathState::live_mount || umount2(path, MNT_DETACH) != 0) {
            return;
        }
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        return 2;
    }
    const char* const path = argv[1];
    signal(SIGTERM, SIG_IGN);
    signal(SIGINT, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    // Out of the manager's process group and terminal, so that signals for them do not reach it.
    setsid();

    struct stat created {};
    int outcome = 0;
    // Mode 0000: should the mount go while the file stays, it lets nobody store or read a text.
    const int descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0);
    if (descriptor < 0) {
        outcome = errno;
    } else {
        fstat(descriptor, &created);
        close(descriptor);
    }
    // The manager may already be gone; that must not end the watchdog with SIGPIPE.
    send(STDOUT_FILENO, &outcome, sizeof outcome, MSG_NOSIGNAL);
    if (outcome != 0) {
        return 1;
    }
    // The manager sends nothing: the read ends with its end.
    char ignored;
    while (read(STDIN_FILENO, &ignored, 1) < 0 && errno == EINTR) {
    }
    remove_path(path, created);
    return 0;
}
