// The watchdog that owns the device path: it creates it, and removes it when the manager ends,
// however the manager ends.
#pragma once

// Start a process that creates path as an empty regular file, then waits for this process's end
// and detaches whatever is mounted on path and removes it. It runs in a session of its own, so
// that signals for the manager's process group or terminal do not reach it, and it creates the
// path only once it is there. Must be started before the process opens /dev/fuse, so that it
// holds none of the manager's descriptors of it. False, with errno set, when the watchdog cannot
// start or cannot create the path.
bool start_path_watchdog(const char* path);
