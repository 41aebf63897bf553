// Stopping a suite run at SIGINT (Ctrl-C), SIGTERM or SIGHUP. The handler kills the running
// program's whole process group at once, since it runs in a group of its own that the terminal's
// signals do not reach, removes --explain's trace instance, and notes the signal; the run stops at its next step by throwing
// StopRequest, so that every clean-up held by an object (a report file not yet written, a trace
// instance) is done as the stack unwinds; and rtsuite then ends by the same signal, writing no report
// file (the table of what was finished goes to standard output first).
#pragma once

#include <sys/types.h>

// The signal that asked the run to stop.
struct StopRequest {
    int signal;
};

// Catch the stop signals from now on, each one unless it was ignored when rtsuite started (as nohup
// and a shell's background jobs leave SIGHUP and SIGINT).
void catch_stop_signals();

// Whether a stop signal has come.
bool stop_asked();

// Throw StopRequest when a stop signal has come.
void stop_if_asked();

// While it lives, a stop signal kills the process group too; one that came before is applied to it
// at once.
class StoppableGroup {
public:
    explicit StoppableGroup(pid_t group);
    ~StoppableGroup();
    StoppableGroup(const StoppableGroup&) = delete;
    StoppableGroup& operator=(const StoppableGroup&) = delete;
};

// End rtsuite by the signal's default action, as a shell expects of a program it stopped (it then
// reports status 128 + signal).
[[noreturn]] void end_by_signal(int signal);
