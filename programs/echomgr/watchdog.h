// The watchdog that removes the device path when the manager ends, however it ends.
#pragma once

// Start a process that waits for this process's end, then detaches whatever is mounted on path
// and removes path. It runs in a session of its own, so that signals for the manager's process
// group or terminal do not reach it. Must be started before the process opens /dev/fuse, so that
// it holds none of the manager's descriptors of it. False, with errno set, when it cannot start.
bool start_path_watchdog(const char* path);
