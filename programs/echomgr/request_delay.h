// The five seconds every read and write of the echo device waits before it is answered.
#pragma once

#include <fuse_lowlevel.h>

// Wait until five seconds after the call, or until the kernel reports that the request's client
// was interrupted by a signal. True when the five seconds have passed.
bool wait_out_request_delay(fuse_req_t request);
