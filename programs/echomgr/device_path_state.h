// What occupies the device path: what a starting manager and an ending watchdog need to know.
#pragma once

enum class PathState {
    absent,      // nothing there
    live_mount,  // a mount whose server answers, or holds the question (a stopped manager)
    dead_mount,  // a mount that no server answers any more (its manager has ended)
    placeholder, // a mount point as a watchdog of this user's makes it, a file of mode 0000, unmounted
    other,       // anything else, or an entry that cannot be examined
};

// Examine path, asking the server of a mount there for fresh attributes, so that a dead mount shows
// even while the kernel still holds attributes of it. Waits a second at most for the answer.
PathState device_path_state(const char* path);
