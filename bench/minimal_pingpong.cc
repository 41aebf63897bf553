// The least a signal ping-pong between two processes can do, the peer sigpong is measured against:
// SIGUSR1 blocked except inside sigsuspend, an empty handler, kill, and nothing that bounds a wait
// (a signal lost by merging would leave it waiting). Prints sigpong's result lines.
//
//   minimal_pingpong [-n signals]
#include <signal.h>
#include <unistd.h>

#include "cycle_counter.h"
#include "run_options.h"
#include "signal_pair.h"

namespace {

int signals_per_process = 1000; // -n

void ping_handler(int) {}

} // namespace

int main(int argc, char* argv[])
{
    read_run_options(argc, argv, {value_option('n', &signals_per_process)});

    sigset_t ping_set;
    sigemptyset(&ping_set);
    sigaddset(&ping_set, SIGUSR1);
    sigset_t wait_mask;
    sigprocmask(SIG_BLOCK, &ping_set, &wait_mask);
    sigdelset(&wait_mask, SIGUSR1);
    struct sigaction action {};
    action.sa_mask = ping_set;
    action.sa_handler = ping_handler;
    if (sigaction(SIGUSR1, &action, nullptr) < 0) {
        exit_with_message("set signal handler");
    }

    const SignalPair pair = fork_signal_pair(false);

    const CycleCount start = read_cycle_counter();
    for (int sent = 1;; ++sent) {
        kill(pair.peer, SIGUSR1);
        if (sent == signals_per_process) {
            break;
        }
        sigsuspend(&wait_mask);
    }
    const CycleCount total = read_cycle_counter() - start;

    LatencyRecords no_distribution;
    print_signal_result(pair, total, signals_per_process, no_distribution);
    return 0;
}
