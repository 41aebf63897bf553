// sigpong: the cycles that one signal costs between two processes.
//
// The program forks; parent and child then send each other SIGUSR1 n times, each waiting for the
// peer's signal between its own sends, and each prints its total over the whole exchange and the
// average per signal over both directions.
//
//   sigpong [-n signals] [-q] [-a]     -q installs the handler with SA_SIGINFO, -a puts each process
//                                      on a processor of its own
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "cycle_counter.h"
#include "processor_placement.h"
#include "result_line.h"
#include "run_options.h"

namespace {

int signals_per_process = 1000; // -n
int use_siginfo = 0;            // -q
int place_processes = 0;        // -a: parent and child each on a processor of its own

// The handler does nothing: a caught signal only has to end the wait.
void ping_handler(int) {}
void ping_handler_siginfo(int, siginfo_t*, void*) {}

// Wait until SIGUSR1 has been caught, for at most 100 ms. SIGUSR1 is blocked everywhere but
// here, so a signal that arrives before the wait stays pending instead of being lost; the limit
// recovers from two signals that merged while pending, which would leave this side waiting for
// a signal that never comes.
void wait_for_ping(const sigset_t& wait_mask)
{
    const timespec limit{0, 100'000'000};
    ppoll(nullptr, 0, &limit, &wait_mask);
}

} // namespace

int main(int argc, char* argv[])
{
    read_run_options(argc, argv,
                     {value_option('n', &signals_per_process), flag_option('q', &use_siginfo), flag_option('a', &place_processes)});
    if (place_processes) {
        enable_processor_placement(allowed_processors());
    }

    sigset_t ping_set;
    sigemptyset(&ping_set);
    sigaddset(&ping_set, SIGUSR1);
    sigset_t wait_mask;
    sigprocmask(SIG_BLOCK, &ping_set, &wait_mask);
    sigdelset(&wait_mask, SIGUSR1);

    struct sigaction action{};
    action.sa_mask = ping_set;
    if (use_siginfo) {
        action.sa_flags = SA_SIGINFO;
        action.sa_sigaction = ping_handler_siginfo;
    } else {
        action.sa_handler = ping_handler;
    }
    if (sigaction(SIGUSR1, &action, nullptr) < 0) {
        exit_with_message("set signal handler");
    }

    // Taken before the fork: once the parent has ended, getppid() names another process.
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == -1) {
        exit_with_message("fork error");
    }
    const pid_t self = child == 0 ? getpid() : parent;
    const pid_t peer = child == 0 ? parent : child;
    // The parent takes the first processor, the child the second.
    bind_to_placed_processor(child == 0 ? 1 : 0);

    int sent = 0;
    const CycleCount start = read_cycle_counter();
    for (;;) {
        kill(peer, SIGUSR1);
        ++sent;
        if (sent == signals_per_process) {
            break;
        }
        wait_for_ping(wait_mask);
    }
    const CycleCount total = read_cycle_counter() - start;

    const CycleCount average = (total / static_cast<CycleCount>(signals_per_process)) >> 1;
    print_result_line(std::to_string(self) + " -> " + std::to_string(peer), "; on signal - ", total, average);
    return 0;
}
