#include "watchdog.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Block until every holder of the pipe's write end, that is the manager alone, has ended.
void wait_for_manager_end(int read_end)
{
    char ignored;
    while (read(read_end, &ignored, 1) < 0 && errno == EINTR) {
    }
}

} // namespace

bool start_path_watchdog(const char* path)
{
    // The write end stays open in the manager for its whole life and is closed by its end only.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    const pid_t watchdog = fork();
    if (watchdog < 0) {
        const int error = errno;
        close(ends[0]);
        close(ends[1]);
        errno = error;
        return false;
    }
    if (watchdog == 0) {
        close(ends[1]);
        setsid();
        wait_for_manager_end(ends[0]);
        // A lazy detach succeeds while clients still hold the device open; their calls then fail.
        umount2(path, MNT_DETACH);
        unlink(path);
        _exit(0);
    }
    close(ends[0]);
    return true;
}
