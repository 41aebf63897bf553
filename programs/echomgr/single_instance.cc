#include "single_instance.h"

#include <dirent.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "device_path.h"
#include "device_path_state.h"

namespace {

// How long an entry that no live manager serves may take to go before it counts as another copy.
constexpr std::chrono::seconds leftover_grace{1};

// True when the directory part of the device path lists an entry named exactly like the device.
bool device_entry_listed()
{
    const char* const last_slash = std::strrchr(device_path, '/');
    const std::string directory(device_path, last_slash);
    const char* const entry_name = last_slash + 1;
    DIR* const stream = opendir(directory.c_str());
    if (stream == nullptr) {
        std::perror("directory not found");
        std::exit(1);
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

} // namespace

bool another_manager_holds_path()
{
    if (!device_entry_listed()) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + leftover_grace;
    for (;;) {
        const PathState state = device_path_state(device_path);
        if (state == PathState::absent) {
            return false;
        }
        if (state == PathState::live_mount) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            if (state == PathState::placeholder) {
                unlink(device_path); // a mount point that an ended manager's watchdog left
                continue;
            }
            if (state != PathState::dead_mount || umount2(device_path, MNT_DETACH) != 0) {
                return true;
            }
            // The file the mount covered goes too; what lies beneath is examined again.
            unlink(device_path);
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
