/*
 * Reads and changes the calling thread's scheduling. The pthread calls return their error number,
 * so both functions copy it into errno before answering -1.
 */
#include "priority.h"

#include <pthread.h>
#include <sched.h>

#include <cerrno>

int getprio()
{
    int policy;
    sched_param parameters;
    const int result = pthread_getschedparam(pthread_self(), &policy, &parameters);
    if (result != 0) {
        errno = result;
        return -1;
    }
    return parameters.sched_priority;
}

int setprio(int priority)
{
    if (priority < 0) {
        errno = EINVAL;
        return -1;
    }
    sched_param parameters{};
    parameters.sched_priority = priority;
    // SCHED_OTHER accepts only static priority 0, so the number alone decides the policy.
    const int policy = priority >= 1 ? SCHED_RR : SCHED_OTHER;
    const int result = pthread_setschedparam(pthread_self(), policy, &parameters);
    if (result != 0) {
        errno = result;
        return -1;
    }
    return 0;
}
