#include "device_path_state.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

PathState device_path_state(const char* path)
{
    struct statx status;
    if (statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC, STATX_TYPE, &status) != 0) {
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
    return mount_root ? PathState::live_mount : PathState::other;
}
