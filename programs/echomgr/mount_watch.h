// The watch on the mounts at the device path. Any user who may mount FUSE file systems may mount
// one over a regular file that it may write, which the device is; such a mount stacked on the
// device's would take every later open. The watch detaches it at once.
#pragma once

// Open the mount table that the watch polls. Before the device is mounted, so that a failure
// leaves no mount behind. False, with errno set, when it cannot be opened.
bool open_mount_watch();

// Note the device's own mount at path, just made: the lowest mount there. False, with errno set,
// when the mount table shows none.
bool note_device_mount(const char* path);

// A descriptor that poll reports with POLLPRI whenever a mount of the manager's namespace has
// changed.
int mount_watch_descriptor();

// After a change: detach every mount stacked on the device's, each with a line on standard error.
// False when the device's own mount has gone from the path.
bool device_mount_kept();
