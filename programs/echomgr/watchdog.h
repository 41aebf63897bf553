// Starting the watchdog that owns the device path (the program wmng-watchdog, installed beside
// echomgr): it creates the path, and removes it when the manager ends, however the manager ends.
#pragma once

// How starting the watchdog went.
enum class WatchdogStart {
    started,      // the path exists and the watchdog waits for this process's end
    not_started,  // the watchdog program could not be run (errno tells why)
    path_refused, // the watchdog could not create the path (errno tells why)
};

// Start the watchdog on path and wait until it has created the path. Must be called before the
// process opens /dev/fuse, and it runs the watchdog with no descriptor of this process beyond the
// link between them, so that it holds none of the manager's descriptors of /dev/fuse.
WatchdogStart start_path_watchdog(const char* path);

// A descriptor that turns readable (at its end of file) once the watchdog has ended.
int watchdog_descriptor();
