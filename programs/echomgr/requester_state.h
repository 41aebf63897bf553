// What the device reads about the thread that made a request, from /proc.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What has become of the thread that made a request.
enum class RequesterState {
    running, // or it cannot be told (thread 0, a status that cannot be read)
    dying,   // it ends as soon as its system call returns
    ended,   // it exists no more, or as a zombie only: nobody takes the answer in its name
};

// True when a thread's status text (/proc/<pid>/task/<tid>/status) shows that the thread ends as
// soon as its system call returns: SIGKILL is pending for it or its process, or, unless a
// debugger traces it, a signal that it neither blocks, ignores nor catches and whose default
// action ends the process.
bool fatal_signal_pending(std::string_view status);

// The state that a thread's status text shows: ended for a zombie or a dead thread, dying with a
// fatal signal pending, else running (an empty text too).
RequesterState state_in_status(std::string_view status);

// One thread watched through its status file, held open from the start: the file stays bound to
// the thread it was opened for, so a later thread given the same number is never taken for it.
class RequesterWatch {
public:
    // Watch the thread. Thread 0 (one the manager's pid namespace does not show) and a status file
    // that cannot be opened for another reason than the thread's end are watched as running.
    explicit RequesterWatch(pid_t thread);
    ~RequesterWatch();
    RequesterWatch(const RequesterWatch&) = delete;
    RequesterWatch& operator=(const RequesterWatch&) = delete;

    // The thread's state now.
    RequesterState look() const;

private:
    int status_file = -1;
    RequesterState unwatched_state = RequesterState::running; // the state when there is no file
};

// Which of a thread's system calls to count.
enum class CallKind { read, write };

// The number of read or write calls that a thread's I/O counters text (/proc/<pid>/task/<tid>/io)
// says it has made, or nothing when the text holds no such count.
std::optional<std::uint64_t> finished_calls(std::string_view io, CallKind kind);

// The number of read or write calls the thread has made. The kernel counts a call once it
// returns, so the count stands still while the kernel sends the parts of one call. Nothing when
// it cannot be read.
std::optional<std::uint64_t> requester_finished_calls(pid_t thread, CallKind kind);

// The system call text of a thread (/proc/<pid>/task/<tid>/syscall: its number, its six
// arguments, its stack pointer and program counter) when it shows a vectored call of the kind
// (readv, preadv, preadv2; writev, pwritev, pwritev2, of x86-64 or i386) made by the thread
// itself; else an empty text.
std::string vectored_call(std::string_view syscall_text, CallKind kind);

// The vectored call of the kind that the thread waits in now, as its system call text: the only
// call that the kernel sends in parts, and while they arrive the text stays the same. Empty when
// the thread waits in no such call, or when the text cannot be read.
std::string requester_vectored_call(pid_t thread, CallKind kind);
