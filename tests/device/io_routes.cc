#include "io_routes.h"

#include <fcntl.h>
#include <liburing.h>
#include <linux/aio_abi.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>

#include "device_probe.h"

namespace {

// What one request returned: its count of bytes, or minus its errno.
using RequestResult = long;

// Submit one request on a new native AIO context, which the caller destroys: 0, or minus the errno.
RequestResult submit_aio(aio_context_t& context, iocb& request)
{
    if (syscall(SYS_io_setup, 1, &context) != 0) {
        return -errno;
    }
    iocb* requests[] = {&request};
    return syscall(SYS_io_submit, context, 1, requests) == 1 ? 0 : -errno;
}

// A native AIO request, described.
iocb aio_request(int descriptor, bool writing, char* buffer, size_t size, off_t offset)
{
    iocb request{};
    request.aio_fildes = static_cast<std::uint32_t>(descriptor);
    request.aio_lio_opcode = writing ? IOCB_CMD_PWRITE : IOCB_CMD_PREAD;
    request.aio_buf = reinterpret_cast<std::uintptr_t>(buffer);
    request.aio_nbytes = size;
    request.aio_offset = offset;
    return request;
}

// One request through native AIO on a context of its own, waited for.
RequestResult native_aio_request(int descriptor, bool writing, char* buffer, size_t size, off_t offset)
{
    iocb request = aio_request(descriptor, writing, buffer, size, offset);
    aio_context_t context = 0;
    RequestResult result = submit_aio(context, request);
    if (result == 0) {
        io_event event{};
        result = syscall(SYS_io_getevents, context, 1, 1, &event, nullptr) == 1 ? event.res : -errno;
    }
    if (context != 0) {
        syscall(SYS_io_destroy, context);
    }
    return result;
}

// Submit one request on the ring: 0, or minus the errno.
int submit_io_uring(io_uring& ring, int descriptor, bool writing, char* buffer, size_t size, off_t offset)
{
    io_uring_sqe* const entry = io_uring_get_sqe(&ring);
    if (writing) {
        io_uring_prep_write(entry, descriptor, buffer, static_cast<unsigned>(size), static_cast<std::uint64_t>(offset));
    } else {
        io_uring_prep_read(entry, descriptor, buffer, static_cast<unsigned>(size), static_cast<std::uint64_t>(offset));
    }
    const int submitted = io_uring_submit(&ring);
    return submitted == 1 ? 0 : (submitted < 0 ? submitted : -EAGAIN);
}

// One request through io_uring on a ring of its own, waited for.
RequestResult io_uring_request(int descriptor, bool writing, char* buffer, size_t size, off_t offset)
{
    io_uring ring;
    RequestResult result = io_uring_queue_init(1, &ring, 0);
    if (result < 0) {
        return result;
    }
    result = submit_io_uring(ring, descriptor, writing, buffer, size, offset);
    io_uring_cqe* completion = nullptr;
    if (result == 0) {
        result = io_uring_wait_cqe(&ring, &completion);
    }
    if (result == 0) {
        result = completion->res;
        io_uring_cqe_seen(&ring, completion);
    }
    io_uring_queue_exit(&ring);
    return result;
}

// A write of the bytes spliced from a pipe, which another thread fills first.
RequestResult splice_write(int descriptor, const char* bytes, size_t size)
{
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
        return -errno;
    }
    std::thread([&] { [[maybe_unused]] const ssize_t filled = write(pipe_ends[1], bytes, size); }).join();
    const ssize_t spliced = splice(pipe_ends[0], nullptr, descriptor, nullptr, size, 0);
    const RequestResult result = spliced < 0 ? -errno : spliced;
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    return result;
}

// One request through the route, timed; a read's bytes are those of the buffer.
Answer timed_request(IoRoute route, int descriptor, bool writing, std::string& buffer, off_t offset)
{
    Answer answer;
    const double start = seconds_now();
    RequestResult result = -EINVAL;
    switch (route) {
    case IoRoute::splice:
        if (writing) {
            result = splice_write(descriptor, buffer.data(), buffer.size());
        }
        break;
    case IoRoute::native_aio:
        result = native_aio_request(descriptor, writing, buffer.data(), buffer.size(), offset);
        break;
    case IoRoute::io_uring:
        result = io_uring_request(descriptor, writing, buffer.data(), buffer.size(), offset);
        break;
    }
    answer.seconds = seconds_now() - start;
    answer.result = result < 0 ? -1 : result;
    answer.error = result < 0 ? static_cast<int>(-result) : 0;
    if (!writing && result > 0) {
        answer.data = buffer.substr(0, static_cast<size_t>(result));
    }
    return answer;
}

} // namespace

std::string io_uring_refusal()
{
    io_uring ring;
    const int result = io_uring_queue_init(1, &ring, 0);
    if (result < 0) {
        return std::strerror(-result);
    }
    io_uring_queue_exit(&ring);
    return {};
}

const char* route_name(IoRoute route)
{
    switch (route) {
    case IoRoute::splice:
        return "splice";
    case IoRoute::native_aio:
        return "native AIO";
    case IoRoute::io_uring:
        return "io_uring";
    }
    return "?";
}

Answer routed_write(IoRoute route, int descriptor, const std::string& bytes, off_t offset)
{
    std::string buffer = bytes;
    return timed_request(route, descriptor, true, buffer, offset);
}

Answer routed_read(IoRoute route, int descriptor, size_t asked, off_t offset)
{
    std::string buffer(asked, '\0');
    return timed_request(route, descriptor, false, buffer, offset);
}

bool leave_read_in_flight(IoRoute route, int descriptor)
{
    constexpr size_t asked = 64;
    // The buffer and the ring are never released: the request may fill them until the process ends.
    char* const buffer = new char[asked];
    RequestResult result = -EINVAL;
    if (route == IoRoute::native_aio) {
        iocb request = aio_request(descriptor, false, buffer, asked, 0);
        aio_context_t context = 0;
        result = submit_aio(context, request);
    } else if (route == IoRoute::io_uring) {
        io_uring* const ring = new io_uring;
        result = io_uring_queue_init(1, ring, 0);
        if (result == 0) {
            result = submit_io_uring(*ring, descriptor, false, buffer, asked, 0);
        }
    }
    errno = static_cast<int>(-result);
    return result == 0;
}
