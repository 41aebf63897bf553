// The pool of threads that receive and handle the device's requests.
#pragma once

#include <fuse_lowlevel.h>

// Never more threads than this, so never more requests in progress.
inline constexpr int pool_maximum = 50;

// Start the pool on the session with its first threads. False, with errno set, when the system
// refuses the first threads.
bool start_thread_pool(fuse_session* session);

// A descriptor that turns readable once the pool's last thread has ended, which happens only
// when the session ends (the device was unmounted).
int pool_end_descriptor();
