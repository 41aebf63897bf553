// sigpong: the cycles that one signal costs between two processes.
//
// The program forks; parent and child then send each other SIGUSR1 n times, each waiting for the
// peer's signal between its own sends, and each prints its total over the whole exchange and the
// average per signal over both directions.
//
//   sigpong [-n signals] [-q] [-H] [-W worst] [-a]
//       -q installs the handler with SA_SIGINFO, -H adds each process's distribution of signal
//       cycles, -W K names each process's K longest, -a puts each process on a processor of its own
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include "cycle_counter.h"
#include "latency_record.h"
#include "processor_placement.h"
#include "run_options.h"
#include "signal_pair.h"

namespace {

int signals_per_process = 1000; // -n
int use_siginfo = 0;            // -q
int distribution_on = 0;        // -H: each wait's cycles recorded
int worst_operations = 0;       // -W K: the K longest signals of each process named; implies -H
int place_processes = 0;        // -a: parent and child each on a processor of its own

// Two signals of the peer that are pending together merge into one, so a wait can lack the signal
// it counts on. Every check period the process looks whether the peer's signals still come; a wait
// gives up after a whole period without one, so within two periods (100 ms) of its last signal.
constexpr suseconds_t check_period_us = 50'000;

// Written by the handlers, which run only inside sigsuspend: both signals are blocked elsewhere.
volatile sig_atomic_t pings_received = 0;      // SIGUSR1 caught from the peer
volatile sig_atomic_t pings_at_last_check = 0; // pings_received at the previous check
volatile sig_atomic_t peer_silent = 0;         // a whole check period passed without a ping
int pings_excused = 0;                         // pings given up as lost, counted as received

// Count the peer's signal: the count, not the wake-up, tells a wait that the peer has answered.
void ping_handler(int)
{
    pings_received = pings_received + 1;
}
void ping_handler_siginfo(int signal_number, siginfo_t*, void*)
{
    ping_handler(signal_number);
}

// Note whether a ping came since the previous check.
void check_handler(int)
{
    if (pings_received == pings_at_last_check) {
        peer_silent = 1;
    }
    pings_at_last_check = pings_received;
}

// Install the action for signal_number with both signals blocked while it runs; a failure ends the run.
void install_handler(int signal_number, struct sigaction action, const sigset_t& exchange_set)
{
    action.sa_mask = exchange_set;
    if (sigaction(signal_number, &action, nullptr) < 0) {
        exit_with_message("set signal handler");
    }
}

// Wait until the peer has sent as many signals as this process, or has stayed silent for a whole
// check period: the signals it then still owes count as received, and the exchange goes on.
void wait_for_peer(int sent, const sigset_t& wait_mask)
{
    while (pings_received + pings_excused < sent) {
        if (peer_silent) {
            pings_excused = sent - pings_received;
            break;
        }
        sigsuspend(&wait_mask);
    }
    peer_silent = 0;
}

} // namespace

int main(int argc, char* argv[])
{
    read_run_options(
        argc, argv,
        {value_option('n', &signals_per_process), flag_option('q', &use_siginfo), flag_option('H', &distribution_on),
         value_option_implying('W', &worst_operations, &distribution_on), flag_option('a', &place_processes)});
    apply_placement_option(place_processes);
    // Before the fork, so that a size that cannot be had is refused once; each process then
    // holds a copy of its own.
    LatencyRecords latencies;
    if (distribution_on) {
        latencies = create_latency_records(1, static_cast<std::uint64_t>(signals_per_process),
                                           static_cast<std::uint64_t>(worst_operations), 2);
    }

    // SIGUSR1 and SIGALRM stay blocked except inside the wait, so a signal that comes before the
    // wait stays pending instead of being lost, and the wait's check cannot miss it.
    sigset_t exchange_set;
    sigemptyset(&exchange_set);
    sigaddset(&exchange_set, SIGUSR1);
    sigaddset(&exchange_set, SIGALRM);
    sigset_t wait_mask;
    sigprocmask(SIG_BLOCK, &exchange_set, &wait_mask);
    sigdelset(&wait_mask, SIGUSR1);
    sigdelset(&wait_mask, SIGALRM);

    struct sigaction ping_action {};
    if (use_siginfo) {
        ping_action.sa_flags = SA_SIGINFO;
        ping_action.sa_sigaction = ping_handler_siginfo;
    } else {
        ping_action.sa_handler = ping_handler;
    }
    install_handler(SIGUSR1, ping_action, exchange_set);
    struct sigaction check_action {};
    check_action.sa_handler = check_handler;
    install_handler(SIGALRM, check_action, exchange_set);

    const SignalPair pair = fork_signal_pair(distribution_on != 0);
    bind_to_placed_processor(static_cast<std::uint64_t>(pair.place));
    // Pages of its own for each process, so that no copy on write falls into a wait.
    touch_latency_records(latencies);

    // Armed once per process (a fork does not pass the timer on), never per wait.
    const itimerval check_timer{{0, check_period_us}, {0, check_period_us}};
    setitimer(ITIMER_REAL, &check_timer, nullptr);

    const bool recording = distribution_on != 0;
    int sent = 0;
    const CycleCount start = read_cycle_counter();
    for (;;) {
        // With -H: one signal is half the time from this send to the end of the wait it answers;
        // with -W this reading is its start. The record follows the wait's second reading.
        const CycleCount sent_at = recording ? read_cycle_counter() : 0;
        kill(pair.peer, SIGUSR1);
        ++sent;
        if (sent == signals_per_process) {
            break;
        }
        wait_for_peer(sent, wait_mask);
        if (recording) {
            record_latency(latencies.series[0], (read_cycle_counter() - sent_at) >> 1, sent_at);
        }
    }
    const CycleCount total = read_cycle_counter() - start;

    print_signal_result(pair, total, signals_per_process, latencies);
    return 0;
}
