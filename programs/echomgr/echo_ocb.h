// The control block of one open of the echo device.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "echo_buffer.h"

// The call that a request came from, as the device sees it when the request arrives.
struct RequestCall {
    pid_t requester = 0;                     // the calling thread; 0 when there is none
    std::optional<std::uint64_t> calls_made; // the thread's count of such calls, which moves when one ends
    std::string vectored_call;               // the vectored call it waits in, as /proc shows it; empty when none
};

// The last answered part of an open's read or write call. The kernel sends a vectored call whose
// pieces lie on more pages than one request carries in parts, each right after the answer to the
// part before, with the offset that follows that part's bytes; this tells such a part from a new call.
struct CallPart {
    RequestCall call;      // the call the part came from
    off_t next_offset = 0; // where the call's next part would start
    std::size_t bytes = 0; // the bytes of the call so far
};

// One open's echo buffer, empty when created, the last answered parts of its calls, and the
// lock that keeps two requests of this open apart. The lock is never held across a request's
// delay, so other opens never wait for it.
class EchoOcb {
public:
    // Allocate the echo buffer, empty.
    EchoOcb() : buffer(new char[echo_buffer_size]) { buffer[0] = '\0'; }
    EchoOcb(const EchoOcb&) = delete;
    EchoOcb& operator=(const EchoOcb&) = delete;

    const std::unique_ptr<char[]> buffer;
    std::mutex request_lock;
    CallPart last_read;  // guarded by request_lock
    CallPart last_write; // guarded by request_lock
};
