// The five seconds every read and write of the echo device waits before it is answered.
#pragma once

#include <fuse_lowlevel.h>

#include <chrono>

// Wait until five seconds after the request's arrival, whatever signals the requester catches or
// stops it takes meanwhile; end the wait early only when the requester is dying (a fatal signal
// has reached it, and the kernel leaves it waiting for the answer) or has ended (its request was
// queued and outlived it). True when the five seconds passed and the requester is still there to
// take the answer.
bool wait_out_request_delay(fuse_req_t request, std::chrono::steady_clock::time_point arrival);
