// echomgr: the echo device manager, serving /dev/wmng through FUSE.
//
// Every open of /dev/wmng gets a private echo buffer of 1024 characters; a write stores a text,
// the next read returns it once with its NUL, and every read and write is answered after five
// seconds. Refuses to start while another copy serves /dev/wmng. Detaches any mount stacked on
// the device's. Runs until it is ended from outside or its mount goes; its watchdog (wmng-watchdog,
// beside it) then removes /dev/wmng. Should the watchdog end first, the manager removes the path
// itself and ends with status 1. Needs root and /dev/fuse.
//
//   echomgr
#include <malloc.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>

#include "device_path.h"
#include "echo_handlers.h"
#include "mount_watch.h"
#include "single_instance.h"
#include "thread_pool.h"
#include "watchdog.h"

namespace {

// The session, process-wide: it lives as long as the manager.
fuse_session* echo_session;

// End the manager after a failed set-up step, with the system's description of the error.
[[noreturn]] void fail(const char* step)
{
    std::perror(step);
    std::exit(1);
}

// What ended the manager's service.
enum class ServiceEnd {
    unmounted,      // the session ended, or the device's mount went from the path
    watchdog_ended, // nothing would remove the path after the manager's end any more
};

// Serve until the device is unmounted or the watchdog ends, detaching any mount stacked on the
// device's meanwhile.
ServiceEnd serve()
{
    pollfd waits[] = {
        {pool_end_descriptor(), POLLIN, 0},
        {watchdog_descriptor(), POLLIN, 0},
        {mount_watch_descriptor(), POLLPRI, 0},
    };
    for (;;) {
        while (poll(waits, std::size(waits), -1) < 0 && errno == EINTR) {
        }
        if (waits[0].revents != 0) {
            return ServiceEnd::unmounted;
        }
        if (waits[1].revents != 0) {
            return ServiceEnd::watchdog_ended;
        }
        if (waits[2].revents != 0 && !device_mount_kept()) {
            return ServiceEnd::unmounted;
        }
    }
}

// Create the device path and mount the device over it, then serve until the device is unmounted
// (status 0) or the watchdog ends (status 1).
int start_echo_manager()
{
    char program_name[] = "echomgr";
    char option_flag[] = "-o";
    char mount_options[] = "allow_other,default_permissions,fsname=echomgr";
    char* arguments[] = {program_name, option_flag, mount_options, nullptr};
    fuse_args session_arguments = FUSE_ARGS_INIT(3, arguments);
    echo_session = fuse_session_new(&session_arguments, &echo_operations, sizeof echo_operations, nullptr);
    if (echo_session == nullptr) {
        fail("dispatch create");
    }
    fuse_opt_free_args(&session_arguments);
    init_echo_attr();

    // The mount point: an empty regular file of mode 0000 that the watchdog makes and removes.
    switch (start_path_watchdog(device_path)) {
    case WatchdogStart::not_started:
        fail("watchdog start");
    case WatchdogStart::path_refused:
        fail("name attach");
    case WatchdogStart::started:
        break;
    }
    if (!open_mount_watch()) {
        fail("mount watch");
    }
    if (fuse_session_mount(echo_session, device_path) != 0) {
        fail("name attach");
    }
    if (!note_device_mount(device_path)) {
        fail("mount watch");
    }

    if (!start_thread_pool(echo_session)) {
        fail("pool create");
    }
    // The pool threads may still serve (clients of a mount that was detached hold it), so the
    // process ends without running destructors under them; the watchdog then removes the path.
    if (serve() == ServiceEnd::unmounted) {
        _exit(0);
    }
    // Nothing would remove the path after this process's end any more: leave none behind now.
    umount2(device_path, MNT_DETACH);
    unlink(device_path);
    std::fputs("watchdog ended: device detached\n", stderr);
    _exit(1);
}

// Descriptors the manager may hold at once: ten of its own (the standard streams, the watchdog's
// link, /dev/fuse, the mount table, the pool's end event, and three while the mount watch looks),
// one for each pool thread (a file of /proc about its request's requester, read as the request
// arrives, then the requester's status, held through the delay), and a few to spare.
constexpr rlim_t descriptors_needed = 10 + pool_maximum + 4;

// Make sure that the manager may hold the descriptors it needs, raising its soft limit when it
// must; short of them, requests would fail in ways no client could tell. False, with errno set,
// when the hard limit is lower.
bool enough_descriptors()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return false;
    }
    if (limit.rlim_cur >= descriptors_needed) {
        return true;
    }
    if (limit.rlim_max < descriptors_needed) {
        errno = EMFILE;
        return false;
    }
    limit.rlim_cur = descriptors_needed;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

} // namespace

int main(int argc, char*[])
{
    // Any argument is refused before anything is made, so that --help never starts the device.
    if (argc > 1) {
        std::fputs("usage: echomgr (no arguments)\n", stderr);
        return 1;
    }
    if (!enough_descriptors()) {
        fail("descriptor limit");
    }
    // Pool threads start while a burst of requests waits for them. With a single malloc arena, a
    // new thread need not map an arena of its own before it can take its first request.
    mallopt(M_ARENA_MAX, 1);
    if (another_manager_holds_path()) {
        std::cout << "second copy of manager" << std::endl;
        return 1;
    }
    return start_echo_manager();
}
