// What the device reads about the thread that made a request, from /proc.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>

// True when a thread's status text (/proc/<pid>/task/<tid>/status) shows that the thread ends as
// soon as its system call returns: SIGKILL is pending for it or its process, or, unless a
// debugger traces it, a signal that it neither blocks, ignores nor catches and whose default
// action ends the process.
bool fatal_signal_pending(std::string_view status);

// True when the thread is dying. False when that cannot be told (thread 0, no such thread).
bool requester_dying(pid_t thread);

// Which of a thread's system calls to count.
enum class CallKind { read, write };

// The number of read or write calls that a thread's I/O counters text (/proc/<pid>/task/<tid>/io)
// says it has made, or nothing when the text holds no such count.
std::optional<std::uint64_t> finished_calls(std::string_view io, CallKind kind);

// The number of read or write calls the thread has made. The kernel counts a call once it
// returns, so the count stands still while the kernel sends the parts of one call. Nothing when
// it cannot be read.
std::optional<std::uint64_t> requester_finished_calls(pid_t thread, CallKind kind);
