// The control block of one open of the echo device.
#pragma once

#include <memory>
#include <mutex>

#include "echo_buffer.h"

// One open's echo buffer, empty when created, and the lock that keeps two requests of this open
// apart. The lock is never held across a request's delay, so other opens never wait for it.
class EchoOcb {
public:
    // Allocate the echo buffer, empty.
    EchoOcb() : buffer(new char[echo_buffer_size])
    {
        buffer[0] = '\0';
    }
    EchoOcb(const EchoOcb&) = delete;
    EchoOcb& operator=(const EchoOcb&) = delete;

    const std::unique_ptr<char[]> buffer;
    std::mutex request_lock;
};
