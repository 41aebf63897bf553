/*
 * Answers questions about the device path from /proc, lstat and device_path_state, keeping nothing
 * between calls, so two answers in a row can differ if a mount changes between them.
 */
#include "device_probe.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "device_path_state.h"

double seconds_now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        // The condition is tested before the clock, so a limit of zero still tests it once, and a
        // change during the last sleep still counts.
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int mounts_on_device_path()
{
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    int count = 0;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, numbers, root, mount_point;
        fields >> id >> parent >> numbers >> root >> mount_point;
        // Stacked mounts have a line each in mountinfo, so two on the path add up to 2.
        count += mount_point == device_path;
    }
    return count;
}

bool device_mounted()
{
    return mounts_on_device_path() > 0;
}

bool device_served()
{
    return device_path_state(device_path) == PathState::live_mount;
}

bool device_path_exists()
{
    struct stat status;
    // Only ENOENT means absent; a path on which lstat fails otherwise still counts as existing.
    return lstat(device_path, &status) == 0 || errno != ENOENT;
}

long resident_kib(pid_t process)
{
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            // For "VmRSS:   1234 kB", stol skips the blanks and stops at the unit, giving 1234.
            return std::stol(line.substr(6));
        }
    }
    return -1;
}
