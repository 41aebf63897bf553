// Reads and writes on the echo device through the kernel's routes beside the plain calls: splice
// from a pipe, native AIO (io_submit) and io_uring, timed as the plain calls are.
#pragma once

#include <sys/types.h>

#include <string>

#include "echo_device.h"

// A route of a request from a client to the device.
enum class IoRoute {
    splice,     // splice from a pipe, with no offset: at the open's position, which it moves on
    native_aio, // io_submit, at the offset given
    io_uring,   // at the offset given
};

// Why io_uring cannot be had here (the system's description of the error), or an empty text.
std::string io_uring_refusal();

// The route's name, for test messages.
const char* route_name(IoRoute route);

// A write of the bytes through the route at the offset, waited for and timed. The pipe that
// splice reads is filled by another thread, so that the calling thread makes no other call.
Answer routed_write(IoRoute route, int descriptor, const std::string& bytes, off_t offset);

// A read of up to asked bytes through native AIO or io_uring at the offset, waited for and timed.
// (A splice from the device is refused at once: that route carries writes only.)
Answer routed_read(IoRoute route, int descriptor, size_t asked, off_t offset);

// Submit a read of up to 64 bytes at offset 0 through native AIO or io_uring and return without
// waiting for it; its ring or context and its buffer stay for the rest of the process. False,
// with errno set, when the route cannot be had here.
bool leave_read_in_flight(IoRoute route, int descriptor);
