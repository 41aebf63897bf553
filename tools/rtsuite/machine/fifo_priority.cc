/*
 * Puts a process on its processors and, when asked, under SCHED_FIFO, and reports what scheduling
 * a process really has. One small call sets the policy and hands back the error number; both the
 * set-up before a run and the trial in a forked child go through it, so a refusal is found the
 * same way as the run would meet it. Reading another process's scheduling after its exec first
 * waits on a descriptor, up to a deadline, and then reads whatever holds at that moment.
 */
#include "fifo_priority.h"

#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Wait until the child has replaced itself with the program (or ended): the exec closes its end.
void wait_for_exec(int exec_done, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{exec_done, POLLIN, 0};
        // The time left is worked out anew on each pass, so interruptions do not extend the wait.
        // A poll that timed out or was interrupted also goes on to the read, where EAGAIN from a
        // nonblocking descriptor leads back to this check.
        if (left.count() <= 0 || (poll(&ready, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)) {
            return;
        }
        char ignored;
        const ssize_t got = read(exec_done, &ignored, 1);
        // A read of 0 means that no writer holds the other end any more. A byte that does arrive
        // is thrown away and the wait goes on.
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
            return;
        }
    }
}

std::string policy_name(int policy)
{
    switch (policy) {
    case SCHED_FIFO:
        return "SCHED_FIFO";
    case SCHED_RR:
        return "SCHED_RR";
    case SCHED_OTHER:
        return "SCHED_OTHER";
    case SCHED_BATCH:
        return "SCHED_BATCH";
    case SCHED_IDLE:
        return "SCHED_IDLE";
#ifdef SCHED_DEADLINE
    case SCHED_DEADLINE:
        return "SCHED_DEADLINE";
#endif
    }
    return "policy " + std::to_string(policy);
}

// The real-time priority limit without CAP_SYS_NICE, for the reason of a refusal.
std::string rtprio_limit()
{
    rlimit limit;
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0) {
        return "unknown";
    }
    return limit.rlim_cur == RLIM_INFINITY ? "unlimited" : std::to_string(limit.rlim_cur);
}

} // namespace

int enter_fifo_priority(int priority)
{
    sched_param parameters{};
    parameters.sched_priority = priority;
    // Pid 0 means the caller itself. The error number is returned rather than left in errno, so
    // that it can serve as a child's exit status.
    return sched_setscheduler(0, SCHED_FIFO, &parameters) == 0 ? 0 : errno;
}

cpu_set_t cpu_set_of(const std::vector<int>& cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) {
        CPU_SET(cpu, &set);
    }
    return set;
}

void enter_run_scheduling(const cpu_set_t& cpus, std::optional<int> priority)
{
    if (sched_setaffinity(0, sizeof cpus, &cpus) != 0) {
        std::perror("set affinity");
        // _exit runs no exit handlers and flushes no stdio buffers. Failing to set the affinity or
        // the priority ends the process with the same status, 126, and perror's line tells them
        // apart.
        _exit(126);
    }
    if (priority) {
        if (const int error = enter_fifo_priority(*priority); error != 0) {
            // perror takes its reason from errno, so the returned number is put back first.
            errno = error;
            std::perror("set priority");
            _exit(126);
        }
    }
}

std::optional<std::string> fifo_priority_refusal(int priority)
{
    const int lowest = sched_get_priority_min(SCHED_FIFO);
    const int highest = sched_get_priority_max(SCHED_FIFO);
    // Checked before the fork so that a number out of range gets a reason naming the range, not
    // the kernel's plain EINVAL.
    if (priority < lowest || priority > highest) {
        return "priority " + std::to_string(priority) + " is outside SCHED_FIFO's range " + std::to_string(lowest) +
               " to " + std::to_string(highest);
    }
    // Tried in a child so that this process keeps its own policy; the child's status is the error number.
    const pid_t child = fork();
    if (child < 0) {
        return std::string("priority probe fork: ") + std::strerror(errno);
    }
    if (child == 0) {
        _exit(enter_fifo_priority(priority));
    }
    int status;
    while (waitpid(child, &status, 0) < 0) {
        // A signal may interrupt the wait; it is taken up again so that the child is still reaped.
        if (errno != EINTR) {
            return std::string("priority probe wait: ") + std::strerror(errno);
        }
    }
    if (!WIFEXITED(status)) {
        return "priority probe ended by signal " + std::to_string(WTERMSIG(status));
    }
    const int error = WEXITSTATUS(status);
    if (error == 0) {
        return std::nullopt;
    }
    std::string reason = "SCHED_FIFO at priority " + std::to_string(priority) + ": " + std::strerror(error);
    if (error == EPERM) {
        reason += " (it needs CAP_SYS_NICE or an RLIMIT_RTPRIO of at least " + std::to_string(priority) +
                  ", which is " + rtprio_limit() + " here)";
    }
    return reason;
}

std::optional<SchedulingState> read_scheduling(pid_t pid)
{
    const int policy = sched_getscheduler(pid);
    sched_param parameters;
    if (policy < 0 || sched_getparam(pid, &parameters) != 0) {
        return std::nullopt;
    }
    // The kernel adds the reset-on-fork flag to the policy it returns. Left in, SCHED_FIFO with
    // the flag would match no case and read "policy 1073741825".
    return SchedulingState{policy_name(policy & ~SCHED_RESET_ON_FORK), parameters.sched_priority};
}

std::optional<SchedulingState> read_scheduling_after_exec(int exec_done, pid_t pid, Clock::time_point deadline)
{
    // Read before the exec, the state could still be the one from before the child set its own
    // scheduling. If the deadline passes first, the state is read all the same.
    wait_for_exec(exec_done, deadline);
    return read_scheduling(pid);
}
