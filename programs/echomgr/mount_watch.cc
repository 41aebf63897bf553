#include "mount_watch.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One line of /proc/self/mountinfo, as far as the watch needs it.
struct MountEntry {
    long id = 0;
    long parent = 0;
    std::string mount_point;
    std::string description; // file system type, source and options, as the table gives them
};

const char* watched_path = nullptr;
int mount_table = -1;   // /proc/self/mountinfo, open for polling
long device_mount = -1; // the ID of the device's own mount

// The mounts whose mount point is the watched path.
std::vector<MountEntry> mounts_at_path()
{
    std::vector<MountEntry> entries;
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        MountEntry entry;
        std::string numbers, root;
        fields >> entry.id >> entry.parent >> numbers >> root >> entry.mount_point;
        if (entry.mount_point != watched_path) {
            continue;
        }
        const std::size_t separator = line.find(" - ");
        if (separator != std::string::npos) {
            entry.description = line.substr(separator + 3);
        }
        entries.push_back(entry);
    }
    return entries;
}

// The ID of the mount that an open descriptor lies on, or -1.
long descriptor_mount(int descriptor)
{
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(descriptor));
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("mnt_id:", 0) == 0) {
            return std::stol(line.substr(7));
        }
    }
    return -1;
}

// Detach the topmost mount at the path if it is not the device's. The path is opened without
// asking any file system (O_PATH), so that a stacked mount whose server never answers cannot
// hold the watch up; the detach goes through that descriptor, so that it reaches the mount seen
// and never the device's, whatever is mounted or unmounted meanwhile. False when nothing (more)
// can be detached.
bool detach_top_mount(const std::vector<MountEntry>& entries)
{
    const int top = open(watched_path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (top < 0) {
        std::perror("stacked mount check");
        return false;
    }
    const long top_mount = descriptor_mount(top);
    bool detached = false;
    if (top_mount != device_mount && top_mount >= 0) {
        const std::string top_path = "/proc/self/fd/" + std::to_string(top);
        if (umount2(top_path.c_str(), MNT_DETACH) == 0) {
            std::string description = "(no longer listed)";
            for (const MountEntry& entry : entries) {
                if (entry.id == top_mount) {
                    description = entry.description;
                }
            }
            std::fprintf(stderr, "stacked mount detached: %s\n", description.c_str());
            detached = true;
        } else {
            std::perror("stacked mount detach");
        }
    }
    close(top);
    return detached;
}

} // namespace

bool open_mount_watch()
{
    mount_table = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    return mount_table >= 0;
}

bool note_device_mount(const char* path)
{
    watched_path = path;
    // The lowest is the one not mounted on another mount at the path.
    const std::vector<MountEntry> entries = mounts_at_path();
    for (const MountEntry& entry : entries) {
        bool on_another = false;
        for (const MountEntry& other : entries) {
            on_another = on_another || other.id == entry.parent;
        }
        if (!on_another) {
            device_mount = entry.id;
            return true;
        }
    }
    errno = ENOENT;
    return false;
}

int mount_watch_descriptor()
{
    return mount_table;
}

bool device_mount_kept()
{
    for (;;) {
        const std::vector<MountEntry> entries = mounts_at_path();
        bool kept = false;
        for (const MountEntry& entry : entries) {
            kept = kept || entry.id == device_mount;
        }
        if (!kept) {
            return false;
        }
        if (entries.size() == 1 || !detach_top_mount(entries)) {
            return true;
        }
    }
}
