// echomgr: the echo device manager, serving /dev/wmng through FUSE.
//
// Every open of /dev/wmng gets a private echo buffer of 1024 characters; a write stores a text,
// the next read returns it once with its NUL, and every read and write is answered after five
// seconds. Refuses to start while another copy serves /dev/wmng. Runs until it is ended from
// outside; its watchdog (wmng-watchdog, beside it) then removes /dev/wmng. Should the watchdog end
// first, the manager removes the path itself and ends with status 1. Needs root and /dev/fuse.
//
//   echomgr
#include <malloc.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "device_path.h"
#include "echo_handlers.h"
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

// Create the device path and mount the device over it, then serve until the session ends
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

    // The mount point: an empty regular file that the watchdog makes and removes.
    switch (start_path_watchdog(device_path)) {
    case WatchdogStart::not_started:
        fail("watchdog start");
    case WatchdogStart::path_refused:
        fail("name attach");
    case WatchdogStart::started:
        break;
    }
    if (fuse_session_mount(echo_session, device_path) != 0) {
        fail("name attach");
    }

    if (!start_thread_pool(echo_session)) {
        fail("pool create");
    }
    if (wait_for_pool_end(watchdog_descriptor())) {
        return 0;
    }
    // Nothing would remove the path after this process's end any more: leave none behind now.
    // The pool threads still serve, so the process ends without running destructors under them.
    umount2(device_path, MNT_DETACH);
    unlink(device_path);
    std::fputs("watchdog ended: device detached\n", stderr);
    _exit(1);
}

} // namespace

int main()
{
    // Pool threads start while a burst of requests waits for them. With a single malloc arena, a
    // new thread need not map an arena of its own before it can take its first request.
    mallopt(M_ARENA_MAX, 1);
    if (another_manager_holds_path()) {
        std::cout << "second copy of manager" << std::endl;
        return 1;
    }
    return start_echo_manager();
}
