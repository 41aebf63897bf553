// The calling thread's real-time priority, with the values of sched_get_priority_max(SCHED_RR).
#pragma once

// The calling thread's static priority (0 under the default policy), or -1 with errno set.
int getprio();

// Run the calling thread at the given priority from now on: 1 or more under SCHED_RR, 0 under
// the default policy. Returns 0, or -1 with errno set (EPERM without the right to do so).
int setprio(int priority);
