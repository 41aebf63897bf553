#include "cycle_counter.h"

#if defined(__arm__)
#include <setjmp.h>
#include <signal.h>

namespace {

sigjmp_buf probe_return;

void return_from_probe(int)
{
    siglongjmp(probe_return, 1);
}

// Read the virtual count once with SIGILL caught: the read traps where the processor has no
// generic timer or the kernel does not let user space read it.
bool probe_virtual_count()
{
    struct sigaction catching {};
    struct sigaction previous {};
    catching.sa_handler = return_from_probe;
    sigemptyset(&catching.sa_mask);
    if (sigaction(SIGILL, &catching, &previous) != 0) {
        return false;
    }
    if (sigsetjmp(probe_return, 1) == 0) {
        std::uint32_t low;
        std::uint32_t high;
        asm volatile("mrrc p15, 1, %0, %1, c14" : "=r"(low), "=r"(high));
        sigaction(SIGILL, &previous, nullptr);
        return true;
    }
    sigaction(SIGILL, &previous, nullptr);
    return false;
}

} // namespace

const bool arm_virtual_count_readable = probe_virtual_count();
#endif
