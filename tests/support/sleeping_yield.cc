// Preloaded into a program (LD_PRELOAD), makes every sched_yield a sleep of 2 ms, so that a test can
// tell whether a timed interval holds the yield.
#include <time.h>

extern "C" int sched_yield()
{
    const timespec pause{0, 2'000'000};
    nanosleep(&pause, nullptr);
    return 0;
}
