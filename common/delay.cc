#include "delay.h"

#include <sys/prctl.h>
#include <time.h>

#include <cerrno>

namespace {

// Linux lets a sleep overshoot by the thread's timer slack, 50 µs by default. The slack is per
// thread and inherited at creation, so it is set here, during static initialisation in the main
// thread, before any other thread of the program exists.
[[maybe_unused]] const int timer_slack_set = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

} // namespace

void delay(unsigned milliseconds)
{
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1'000'000;
    if (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1'000'000'000;
    }
    // An absolute deadline: a signal that interrupts the sleep cannot make it shorter or longer.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}
