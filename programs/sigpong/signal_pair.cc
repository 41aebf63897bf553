/*
 * Makes each side's view of the pair when forking, and later prints that side's own total and
 * average.
 */
#include "signal_pair.h"

#include <unistd.h>

#include <string>

#include "run_options.h"

SignalPair fork_signal_pair()
{
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == -1) {
        exit_with_message("fork error");
    }
    return child == 0 ? SignalPair{getpid(), parent, 1} : SignalPair{parent, child, 0};
}

void print_signal_result(const SignalPair& pair, CycleCount total, int signals_per_process, LatencyRecords& latencies)
{
    // Both steps drop the remainder: a total of 9001 over 2 signals gives 4500, halved for the two
    // directions 2250.
    const CycleCount average = (total / static_cast<CycleCount>(signals_per_process)) >> 1;
    print_noted_result_line(latencies, 0, std::to_string(pair.self) + " -> " + std::to_string(pair.peer),
                            "; on signal - ", total, average);
    print_noted_distributions(latencies);
}
