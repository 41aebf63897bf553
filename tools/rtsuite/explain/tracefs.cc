/*
 * Checks for tracefs, mounts and unmounts it at one fixed path, and moves whole texts in and out
 * of its files. Mounting, writing and reading report failure by throwing TraceError with the
 * system's reason, while the checks and the unmount answer with a bool. No state is kept between
 * calls.
 */
#include "tracefs.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The f_type statfs gives for tracefs (TRACEFS_MAGIC in the kernel's magic.h).
constexpr long tracefs_magic = 0x74726163;

} // namespace

bool is_tracefs(const std::string& path)
{
    // A path that exists but is an ordinary directory fails on f_type; a path that does not exist
    // fails in statfs itself.
    struct statfs file_system {};
    return statfs(path.c_str(), &file_system) == 0 && static_cast<long>(file_system.f_type) == tracefs_magic;
}

bool kernel_has_tracefs()
{
    std::ifstream filesystems("/proc/filesystems");
    std::string line;
    while (std::getline(filesystems, line)) {
        if (line.ends_with("\ttracefs")) {
            return true;
        }
    }
    return false;
}

void mount_tracefs()
{
    if (mount("nodev", tracefs_path, "tracefs", 0, nullptr) != 0) {
        throw TraceError(std::string("cannot mount tracefs at ") + tracefs_path + ": " + std::strerror(errno));
    }
}

bool unmount_tracefs()
{
    return umount(tracefs_path) == 0;
}

void write_trace_file(const std::string& path, const std::string& text)
{
    // Without O_CREAT, a name the kernel does not offer is an error instead of a new file.
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        const ssize_t written = write(fd, text.data(), text.size());
        // A short write sets no errno, so it is reported as EIO.
        if (written != static_cast<ssize_t>(text.size())) {
            error = written < 0 ? errno : EIO;
        }
        // An error from close counts only when the write succeeded; otherwise the earlier reason
        // is kept.
        if (close(fd) != 0 && error == 0) {
            error = errno;
        }
    }
    if (error != 0) {
        throw TraceError("cannot write " + text + " to " + path + ": " + std::strerror(error));
    }
}

std::string read_trace_file(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    if (file) {
        text << file.rdbuf();
    }
    // An empty file sets failbit on text, not on file, so it reads as "" and does not throw.
    if (!file || file.bad()) {
        throw TraceError("cannot read " + path + ": " + std::strerror(errno));
    }
    return text.str();
}
