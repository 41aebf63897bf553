#include "stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "trace_session.h"

namespace {

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

// Written by the handler, read by the run: the first stop signal, and the group to kill (0: none).
volatile sig_atomic_t stop_signal = 0;
volatile sig_atomic_t running_group = 0;

void on_stop_signal(int signal)
{
    const int saved_errno = errno;
    if (stop_signal == 0) {
        stop_signal = signal;
    }
    if (const pid_t group = running_group; group > 0) {
        kill(-group, SIGKILL);
    }
    // --explain's trace instance goes at once, whatever the run does after.
    remove_trace_instance_now();
    errno = saved_errno;
}

} // namespace

void catch_stop_signals()
{
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // Calls interrupted on the way keep their meaning; the waits that poll see EINTR and go on.
    action.sa_flags = SA_RESTART;
    for (const int signal : stop_signals) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            sigaction(signal, &action, nullptr);
        }
    }
}

bool stop_asked()
{
    return stop_signal != 0;
}

void stop_if_asked()
{
    if (const int signal = stop_signal; signal != 0) {
        throw StopRequest{signal};
    }
}

StoppableGroup::StoppableGroup(pid_t group)
{
    running_group = group;
    if (stop_signal != 0) {
        kill(-group, SIGKILL);
    }
}

StoppableGroup::~StoppableGroup()
{
    running_group = 0;
}

void end_by_signal(int signal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    raise(signal);
    // Only a signal whose default is to go on gets here; none of the stop signals is one.
    _exit(128 + signal);
}
