// The echo device's handlers: what libfuse calls for each request on /dev/wmng.
#pragma once

#include <fuse_lowlevel.h>

// The handlers of the device's requests, for fuse_session_new.
extern const fuse_lowlevel_ops echo_operations;

// Set the attributes that the device reports: a regular file, mode 0666, of 2^62 bytes, owned by
// the manager's user. Called before the session starts.
void init_echo_attr();
