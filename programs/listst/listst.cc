// listst: the seconds that the random list workload takes in one thread.
//
// Fills a list with item_count values at random positions (untimed), then times item_count
// operations performed one after the other: about insert_probability of them insert a value at
// a random position and sleep 2 ms, the others search a value and sleep 1 ms when they find it.
// The draws come from the suite's own generator with seed 1, so every run performs the same
// operations.
//
//   listst [item_count [insert_probability]]     defaults 1000 and 0.1
#include <cstdint>

#include "cycle_counter.h"
#include "cycle_rate.h"
#include "evaluation_time.h"
#include "run_settings.h"
#include "workload_phases.h"

int main(int argc, char* argv[])
{
    parse_run_arguments(argc, argv);
    fill_list();
    const std::uint64_t rate = cycles_per_second();

    const CycleCount start = read_cycle_counter();
    run_operations_in_turn();
    const CycleCount end = read_cycle_counter();

    print_evaluation_time(end - start, rate);
    return 0;
}
