// Mounts that others stack on the device, for the tests of the manager's mount watch. They are
// made in a mount namespace of the test process's own, so that none outlives the process.
#pragma once

#include "child_process.h"

// Move this process, and the managers it starts from now on, into a mount namespace of its own,
// where mounts reach no other process. False, with errno set, when it cannot (the process must
// have a single thread).
bool enter_private_mount_namespace();

// In this process's own mount namespace: put over /dev/fuse a node of the same device that every
// user may open, as /dev/fuse is on Debian and Ubuntu. False, with errno set, when it cannot.
bool open_fuse_device_to_everyone();

// Start a FUSE file system of user nobody's, mounted over path through fusermount3 as any user
// who may use FUSE can. Its output: "mounted" once the mount stands, "unmounted" when the mount
// has gone and the file system ends.
StartedChild start_foreign_fuse_mount(const char* path);
