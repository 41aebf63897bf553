// priobeat: reports its own scheduling priority to the process that started it.
//
// Every interval seconds (default 5), the first time one interval after the start, it queues
// SIGUSR1 to its parent with its current priority as the signal's value. Given a priority from 1
// to the SCHED_RR maximum, it first puts itself under SCHED_RR at that priority, which needs root
// (CAP_SYS_NICE) or an RLIMIT_RTPRIO that allows it; without the right it says "set priority" and
// goes on. Arguments that are no number or below 1 are ignored. It prints nothing else, and it ends
// with status 0 within one interval after its parent has ended, at once if it has ended already.
//
//   priobeat [interval [priority]]
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>
// glibc 2.36 declares these functions without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

#include <cerrno>
#include <cstdio>
#include <optional>

#include "priority.h"
#include "run_options.h"

namespace {

int interval_seconds = 5;   // first argument
int requested_priority = 0; // second argument; 0 leaves the inherited priority

// Argument index as a number of at least 1, or otherwise when it is missing, no number or below 1.
int positive_argument(int argc, char* argv[], int index, int otherwise)
{
    int value;
    if (index < argc && convert_int(argv[index], value) && value >= 1) {
        return value;
    }
    return otherwise;
}

// The parent that started this process.
struct Parent {
    pid_t id;
    int handle; // a pidfd on it, or -1 where the system gives none: then only the ID names it
};

// The parent that started this process, or none when it has ended already. A parent ID of 1 means
// that: init has adopted this process. Unlike the ID, which the system hands to a new process once
// the parent is gone, a handle names that one process for as long as it is held. Without pidfd_open
// (ENOSYS before Linux 5.3, EPERM under a seccomp filter) the ID alone must serve.
std::optional<Parent> find_parent()
{
    const pid_t parent = getppid();
    if (parent == 1) {
        return std::nullopt;
    }
    const int handle = pidfd_open(parent, 0);
    if (handle < 0 && errno == ESRCH) {
        return std::nullopt;
    }
    if (handle < 0 && (errno == ENOSYS || errno == EPERM) && parent > 0) {
        return Parent{parent, -1};
    }
    if (handle < 0) {
        exit_with_error("watch parent");
    }
    // Still the parent now, so the ID had not passed to another process when the handle was taken.
    if (getppid() != parent) {
        close(handle);
        return std::nullopt;
    }
    return Parent{parent, handle};
}

// Whether the parent has ended: its handle polls readable, or, without one, this process has
// been adopted by another.
bool has_ended(const Parent& parent)
{
    if (parent.handle < 0) {
        return getppid() != parent.id;
    }
    pollfd watch{parent.handle, POLLIN, 0};
    return poll(&watch, 1, 0) > 0;
}

// Queue SIGUSR1 with the priority as its value: through the handle, filled in as sigqueue fills
// it, or with sigqueue itself where there is no handle.
void send_report(const Parent& parent, int priority)
{
    if (parent.handle < 0) {
        sigqueue(parent.id, SIGUSR1, sigval{.sival_int = priority});
        return;
    }
    siginfo_t report{};
    report.si_signo = SIGUSR1;
    report.si_code = SI_QUEUE;
    report.si_pid = getpid();
    report.si_uid = getuid();
    report.si_value.sival_int = priority;
    pidfd_send_signal(parent.handle, SIGUSR1, &report, 0);
}

} // namespace

int main(int argc, char* argv[])
{
    const std::optional<Parent> parent = find_parent();
    if (!parent) {
        return 0;
    }
    interval_seconds = positive_argument(argc, argv, 1, interval_seconds);
    requested_priority = positive_argument(argc, argv, 2, requested_priority);

    if (requested_priority >= 1 && requested_priority <= sched_get_priority_max(SCHED_RR)) {
        if (setprio(requested_priority) == -1) {
            std::perror("set priority");
        }
    }

    for (;;) {
        sleep(static_cast<unsigned>(interval_seconds));
        const int priority = getprio();
        if (has_ended(*parent)) {
            return 0;
        }
        send_report(*parent, priority);
    }
}
