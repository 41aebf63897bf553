#include "echo_handlers.h"

#include <linux/fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <new>
#include <utility>

#include "echo_buffer.h"
#include "echo_ocb.h"
#include "request_delay.h"
#include "requester_state.h"

// Kernel headers older than the flag (Debian's cross-compiler ones, 6.1.4) lack its name; its value
// is fixed by the FUSE protocol, and a kernel that does not know it ignores it.
#ifndef FOPEN_PARALLEL_DIRECT_WRITES
#define FOPEN_PARALLEL_DIRECT_WRITES (1 << 6)
#endif

namespace {

// An open's block, owned jointly by the open (through its file handle) and by each request in
// progress on it, so that a release never takes the block from under a request.
using SharedOcb = std::shared_ptr<EchoOcb>;

// The device's attributes never change, so the kernel may keep them for a day.
constexpr double attribute_timeout_seconds = 86400.0;

struct stat echo_attr;

// The open's share of its block, kept in the file handle.
SharedOcb& open_share(const fuse_file_info* file)
{
    return *reinterpret_cast<SharedOcb*>(static_cast<std::uintptr_t>(file->fh));
}

// The kernel lets a write on the device run beside others only while it ends within the size
// the kernel knows. An O_TRUNC open that the kernel handled by itself would set that size to 0
// and make every later write wait for the one before; asked instead, the device keeps its size.
void echo_init(void*, fuse_conn_info* connection)
{
    connection->want &= ~FUSE_CAP_ATOMIC_O_TRUNC;
}

void echo_getattr(fuse_req_t request, fuse_ino_t, fuse_file_info*)
{
    fuse_reply_attr(request, &echo_attr, attribute_timeout_seconds);
}

// The attributes are fixed. A change of mode, owner or times is refused, so that nobody takes it
// for a restriction that holds; a change of size (truncate, an O_TRUNC open, which carries times
// along) succeeds and changes nothing, as on a character device.
void echo_setattr(fuse_req_t request, fuse_ino_t, struct stat*, int to_set, fuse_file_info*)
{
    constexpr int refused_changes = FUSE_SET_ATTR_MODE | FUSE_SET_ATTR_UID | FUSE_SET_ATTR_GID | FUSE_SET_ATTR_ATIME |
                                    FUSE_SET_ATTR_MTIME | FUSE_SET_ATTR_ATIME_NOW | FUSE_SET_ATTR_MTIME_NOW |
                                    FUSE_SET_ATTR_CTIME;
    if ((to_set & FUSE_SET_ATTR_SIZE) == 0 && (to_set & refused_changes) != 0) {
        fuse_reply_err(request, EPERM);
        return;
    }
    fuse_reply_attr(request, &echo_attr, attribute_timeout_seconds);
}

// Each open gets a block with an empty buffer. Direct I/O sends every read and write here; stream
// mode drops the file position. Without parallel direct writes the kernel would make every write
// on the device wait for the one before it, and libfuse 3.14.0's fuse_file_info has no field for
// them, so the reply is filled by hand. Once the oldest libfuse supported has that field
// (parallel_direct_writes, in later releases), fuse_reply_open can take this code's place.
void echo_ocb_calloc(fuse_req_t request, fuse_ino_t, fuse_file_info*)
{
    SharedOcb* share;
    try {
        share = new SharedOcb(std::make_shared<EchoOcb>());
    } catch (const std::bad_alloc&) {
        fuse_reply_err(request, ENOMEM);
        return;
    }
    fuse_open_out reply{};
    reply.fh = reinterpret_cast<std::uintptr_t>(share);
    reply.open_flags = FOPEN_DIRECT_IO | FOPEN_STREAM | FOPEN_PARALLEL_DIRECT_WRITES;
    if (fuse_reply_buf(request, reinterpret_cast<const char*>(&reply), sizeof reply) != 0) {
        delete share; // the open was abandoned, so no release will come for it
    }
}

void echo_ocb_free(fuse_req_t request, fuse_ino_t, fuse_file_info* file)
{
    delete &open_share(file);
    fuse_reply_err(request, 0);
}

// The kernel sends a lock owner with every read call made through a descriptor, and none with a
// read that fills its page cache: for a splice or sendfile from the device, and for a private
// mapping of it. That cache is shared by every open and cannot tell them apart, so such a read is
// refused at once: no open's text reaches another open's pipe or mapping, nothing that looks like
// data is handed out, the size the kernel knows stays (past it every write would wait for the one
// before), and no page stays locked for five seconds (which every write would wait for).
void refuse_page_cache_read(fuse_req_t request)
{
    fuse_reply_err(request, EIO);
}

// A requester that a fatal signal ends can die only once its request is answered, and one that
// has ended takes no answer at all (the request was queued, by io_uring or AIO, and outlived its
// thread): answer it at once, storing and consuming nothing, so the open keeps its text.
void answer_ending_requester(fuse_req_t request)
{
    fuse_reply_err(request, EINTR);
}

// The call that the request came from, read as it arrives.
RequestCall call_of_request(fuse_req_t request, CallKind kind)
{
    const pid_t requester = fuse_req_ctx(request)->pid;
    return {requester, requester_finished_calls(requester, kind), requester_vectored_call(requester, kind)};
}

// True when a request at the offset continues the call of the answered part: the same thread
// still waits in the same vectored call (the same arguments, the same stack), has finished no
// such call since, and the request starts where the part ended. Only a vectored call of the
// thread's own is sent in parts; splice, AIO and io_uring requests come from other calls however
// their offsets run, and appending writes, which also start where the last one ended, come from
// calls that have finished in between.
bool continues_call(const CallPart& part, const RequestCall& call, off_t offset)
{
    const RequestCall& earlier = part.call;
    return !earlier.vectored_call.empty() && earlier.requester == call.requester && earlier.calls_made &&
           earlier.calls_made == call.calls_made && earlier.vectored_call == call.vectored_call &&
           part.next_offset == offset;
}

// After the delay: the text and its NUL (or as much as was asked), which then leave the buffer
// if the answer reached the client; nothing when the buffer is empty. The next part of a read
// call has had the call's delay already and is answered at once.
void echo_io_read(fuse_req_t request, fuse_ino_t, size_t size, off_t offset, fuse_file_info* file)
{
    if (file->lock_owner == 0) {
        refuse_page_cache_read(request);
        return;
    }
    const auto arrival = std::chrono::steady_clock::now();
    const SharedOcb ocb = open_share(file);
    RequestCall call = call_of_request(request, CallKind::read);
    bool next_part;
    {
        const std::lock_guard<std::mutex> guard(ocb->request_lock);
        next_part = continues_call(ocb->last_read, call, offset);
    }
    if (!next_part && !wait_out_request_delay(request, arrival)) {
        answer_ending_requester(request);
        return;
    }
    const std::lock_guard<std::mutex> guard(ocb->request_lock);
    char* const buffer = ocb->buffer.get();
    const size_t reply_size = echo_reply_size(buffer, size);
    // Only a part answered in full lets the kernel send another.
    const off_t next_offset = offset + static_cast<off_t>(size);
    ocb->last_read = reply_size == size ? CallPart{std::move(call), next_offset, 0} : CallPart{};
    if (fuse_reply_buf(request, buffer, reply_size) == 0) {
        consume_echo_reply(buffer, reply_size);
    }
}

// After the delay: the write's text replaces the buffer's, and all its bytes count as written;
// a write too large for the buffer is refused and changes nothing. The next part of a write call
// joins the parts before it at once. Should the call's bytes together not fit, that part is
// refused, and the call reports only the bytes before it, which is what the buffer holds.
void echo_io_write(fuse_req_t request, fuse_ino_t, const char* data, size_t size, off_t offset, fuse_file_info* file)
{
    const auto arrival = std::chrono::steady_clock::now();
    const SharedOcb ocb = open_share(file);
    RequestCall call = call_of_request(request, CallKind::write);
    {
        const std::lock_guard<std::mutex> guard(ocb->request_lock);
        CallPart& part = ocb->last_write;
        if (continues_call(part, call, offset)) {
            const int refusal = continue_echo_text(ocb->buffer.get(), part.bytes, data, size);
            if (refusal != 0) {
                part = {};
                fuse_reply_err(request, refusal);
                return;
            }
            part.next_offset += static_cast<off_t>(size);
            part.bytes += size;
            fuse_reply_write(request, size);
            return;
        }
    }
    if (!wait_out_request_delay(request, arrival)) {
        answer_ending_requester(request);
        return;
    }
    int refusal;
    {
        const std::lock_guard<std::mutex> guard(ocb->request_lock);
        refusal = store_echo_text(ocb->buffer.get(), data, size);
        // Set before the answer, which the call's next part follows at once.
        const off_t next_offset = offset + static_cast<off_t>(size);
        ocb->last_write = refusal == 0 ? CallPart{std::move(call), next_offset, size} : CallPart{};
    }
    if (refusal != 0) {
        fuse_reply_err(request, refusal);
    } else {
        fuse_reply_write(request, size);
    }
}

fuse_lowlevel_ops make_echo_operations()
{
    fuse_lowlevel_ops operations{};
    operations.init = echo_init;
    operations.getattr = echo_getattr;
    operations.setattr = echo_setattr;
    operations.open = echo_ocb_calloc;
    operations.release = echo_ocb_free;
    operations.read = echo_io_read;
    operations.write = echo_io_write;
    return operations;
}

} // namespace

const fuse_lowlevel_ops echo_operations = make_echo_operations();

void init_echo_attr()
{
    echo_attr = {};
    echo_attr.st_ino = FUSE_ROOT_ID;
    echo_attr.st_mode = S_IFREG | 0666;
    echo_attr.st_nlink = 1;
    // No write reaches past this size, so the kernel never makes a write wait for the others;
    // and it leaves room behind it, where the kernel puts the bytes of an appending write.
    echo_attr.st_size = off_t{1} << 62;
    echo_attr.st_uid = getuid();
    echo_attr.st_gid = getgid();
    echo_attr.st_atime = echo_attr.st_mtime = echo_attr.st_ctime = std::time(nullptr);
}
