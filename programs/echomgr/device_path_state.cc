#include "device_path_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

PathState device_path_state(const char* path)
{
    struct statx status;
    constexpr unsigned int wanted = STATX_TYPE | STATX_MODE | STATX_UID;
    if (statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC, wanted, &status) != 0) {
        switch (errno) {
        case ENOENT:
            return PathState::absent;
        case ENOTCONN:     // the server's end was closed
        case ECONNABORTED: // it was closed while this request waited
            return PathState::dead_mount;
        default:
            return PathState::other;
        }
    }
    const bool mount_root = (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                            (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    if (mount_root) {
        return PathState::live_mount;
    }
    const bool placeholder = S_ISREG(status.stx_mode) && (status.stx_mode & 07777) == 0 && status.stx_uid == geteuid();
    return placeholder ? PathState::placeholder : PathState::other;
}
