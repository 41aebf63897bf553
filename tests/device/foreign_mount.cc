#include "foreign_mount.h"

#include <fuse_lowlevel.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr uid_t nobody = 65534;

// A directory that the private namespace may hide for a moment.
constexpr const char* scratch_directory = "/tmp";

} // namespace

bool enter_private_mount_namespace()
{
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool open_fuse_device_to_everyone()
{
    struct stat device;
    if (stat("/dev/fuse", &device) != 0) {
        return false;
    }
    // The node lives on a file system of its own, which stays reachable through the bind mount
    // only once the directory it was made in is uncovered again.
    if (mount("tmpfs", scratch_directory, "tmpfs", 0, "mode=0755") != 0) {
        return false;
    }
    const std::string node = std::string(scratch_directory) + "/fuse";
    const bool made = mknod(node.c_str(), S_IFCHR, device.st_rdev) == 0 && chmod(node.c_str(), 0666) == 0 &&
                      mount(node.c_str(), "/dev/fuse", nullptr, MS_BIND, nullptr) == 0;
    const int error = errno;
    umount2(scratch_directory, MNT_DETACH);
    errno = error;
    return made;
}

StartedChild start_foreign_fuse_mount(const char* path)
{
    return start_child(
        [path] {
            if (setgid(nobody) != 0 || setuid(nobody) != 0) {
                std::printf("setuid: %s\n", std::strerror(errno));
                return;
            }
            char program_name[] = "foreign";
            char* arguments[] = {program_name, nullptr};
            fuse_args session_arguments = FUSE_ARGS_INIT(1, arguments);
            const fuse_lowlevel_ops no_operations{};
            fuse_session* const session =
                fuse_session_new(&session_arguments, &no_operations, sizeof no_operations, nullptr);
            if (session == nullptr || fuse_session_mount(session, path) != 0) {
                std::printf("not mounted\n");
                return;
            }
            std::printf("mounted\n");
            std::fflush(stdout);
            fuse_session_loop(session);
            std::printf("unmounted\n");
        },
        "");
}
