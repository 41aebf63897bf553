// echomgr: the echo device manager, serving /dev/wmng through FUSE.
//
// Every open of /dev/wmng gets a private echo buffer of 1024 characters; a write stores a text,
// the next read returns it once with its NUL, and every read and write is answered after five
// seconds. Refuses to start while /dev lists an entry "wmng". Runs until it is ended from outside;
// a watchdog process then removes /dev/wmng. Needs root and /dev/fuse.
//
//   echomgr
#include <dirent.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "device_path.h"
#include "echo_handlers.h"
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

// True when the directory part of the device path lists an entry named exactly like the device.
bool device_entry_listed()
{
    const char* const last_slash = std::strrchr(device_path, '/');
    const std::string directory(device_path, last_slash);
    const char* const entry_name = last_slash + 1;
    DIR* const stream = opendir(directory.c_str());
    if (stream == nullptr) {
        fail("directory not found");
    }
    bool listed = false;
    while (const dirent* entry = readdir(stream)) {
        if (std::strcmp(entry->d_name, entry_name) == 0) {
            listed = true;
            break;
        }
    }
    closedir(stream);
    return listed;
}

// Create the device path and mount the device over it, then serve until the session ends.
void start_echo_manager()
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
    if (!start_path_watchdog(device_path)) {
        fail("name attach");
    }
    if (fuse_session_mount(echo_session, device_path) != 0) {
        fail("name attach");
    }

    if (!start_thread_pool(echo_session)) {
        fail("pool create");
    }
    wait_for_pool_end();
}

} // namespace

int main()
{
    // Pool threads start while a burst of requests waits for them: one malloc arena for all spares
    // each new thread the mapping of an arena of its own before it can receive.
    mallopt(M_ARENA_MAX, 1);
    if (device_entry_listed()) {
        std::cout << "second copy of manager" << std::endl;
        return 1;
    }
    start_echo_manager();
    return 0;
}
