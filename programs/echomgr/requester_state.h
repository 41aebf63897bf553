// What the device reads about the thread that made a request, from /proc.
#pragma once

#include <sys/types.h>

#include <string_view>

// True when a thread's status text (/proc/<pid>/task/<tid>/status) shows that the thread ends as
// soon as its system call returns: SIGKILL is pending for it or its process, or, unless a
// debugger traces it, a signal that it neither blocks, ignores nor catches and whose default
// action ends the process.
bool fatal_signal_pending(std::string_view status);

// True when the thread is dying. False when that cannot be told (thread 0, no such thread).
bool requester_dying(pid_t thread);
