// Preloaded into semring, sigpong or yieldtime, busy-waits a known number of counter cycles before
// each hand-off call (sem_post, kill, sched_yield), so that a comparison has a build made slower by
// a known amount to find. The count is read once, at load; 0 keeps the calls' detour through this
// library without the wait, for the side that should not be slower.
//
//   RTSUITE_SLOWDOWN_CYCLES=2000 LD_PRELOAD=build/test/bench/libhandoff_slowdown.so build/test/bin/yieldtime -n 20000 -H
#include <dlfcn.h>
#include <sched.h>
#include <semaphore.h>
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cycle_counter.h"

namespace {

// Where the count comes from.
constexpr const char* cycles_variable = "RTSUITE_SLOWDOWN_CYCLES";

CycleCount slowdown_cycles = 0;
int (*next_sem_post)(sem_t*) = nullptr;
int (*next_kill)(pid_t, int) = nullptr;
int (*next_sched_yield)() = nullptr;

// End the program before its main: a slowdown that cannot be had must not pass for one.
[[noreturn]] void refuse(const char* what, const char* why)
{
    std::fprintf(stderr, "handoff_slowdown: %s: %s\n", what, why);
    std::exit(2);
}

// The definition of the call that this library stands in front of.
template <typename Function>
Function* next_definition(const char* name)
{
    void* const found = dlsym(RTLD_NEXT, name);
    if (found == nullptr) {
        refuse(name, dlerror());
    }
    return reinterpret_cast<Function*>(found);
}

// Read the count and find the wrapped calls, before the program's own code runs.
__attribute__((constructor)) void set_up_slowdown()
{
    const char* const text = std::getenv(cycles_variable);
    if (text == nullptr) {
        refuse(cycles_variable, "not set (0 for no wait)");
    }
    const char* const end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, slowdown_cycles);
    if (error != std::errc{} || stop != end || stop == text) {
        refuse(cycles_variable, "not a whole number of cycles");
    }
    next_sem_post = next_definition<int(sem_t*)>("sem_post");
    next_kill = next_definition<int(pid_t, int)>("kill");
    next_sched_yield = next_definition<int()>("sched_yield");
}

// Spin on the counter for the count read at load.
void wait_slowdown_cycles()
{
    const CycleCount start = read_cycle_counter();
    while (read_cycle_counter() - start < slowdown_cycles) {
    }
}

} // namespace

// The hand-off calls, each after the wait; declared as the C library declares them.
extern "C" int sem_post(sem_t* semaphore) noexcept
{
    wait_slowdown_cycles();
    return next_sem_post(semaphore);
}

extern "C" int kill(pid_t process, int signal_number) noexcept
{
    wait_slowdown_cycles();
    return next_kill(process, signal_number);
}

extern "C" int sched_yield() noexcept
{
    wait_slowdown_cycles();
    return next_sched_yield();
}
