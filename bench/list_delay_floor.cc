// The floor under listst's evaluation time: the same sequence of delay calls that listst's timed
// phase makes, alone. The sequence is found by performing listst's fill and timed operations from
// the same draws without their sleeps, and that pass is timed too: the walks alone, in a warm cache.
//
//   list_delay_floor [item_count [insert_probability]]
//   prints "walks alone: <seconds> sec." and "delay floor: <seconds> sec."
#include <cstdint>
#include <iostream>
#include <vector>

#include "cycle_conversion.h"
#include "cycle_counter.h"
#include "cycle_rate.h"
#include "delay.h"
#include "run_settings.h"
#include "value_list.h"
#include "workload_draws.h"
#include "workload_phases.h"

namespace {

void print_seconds(const char* label, CycleCount elapsed, std::uint64_t rate)
{
    std::cout << label << static_cast<double>(cycles_to_nanoseconds(elapsed, rate)) / 1e9 << " sec." << std::endl;
}

} // namespace

int main(int argc, char* argv[])
{
    parse_run_arguments(argc, argv);
    fill_list();
    const std::uint64_t rate = cycles_per_second();

    // run_operations_in_turn, recording each sleep instead of taking it.
    std::vector<unsigned> sleeps;
    const CycleCount walks_start = read_cycle_counter();
    for (std::uint32_t i = 0; i < item_count; ++i) {
        const TimedOperation operation = draw_operation();
        if (operation.is_insert) {
            link_at_random_position(operation.value);
            sleeps.push_back(2);
        } else if (first_node_holding(operation.value) != value_list.cend()) {
            sleeps.push_back(1);
        }
    }
    const CycleCount walks_end = read_cycle_counter();

    const CycleCount start = read_cycle_counter();
    for (unsigned milliseconds : sleeps) {
        delay(milliseconds);
    }
    const CycleCount end = read_cycle_counter();

    print_seconds("walks alone: ", walks_end - walks_start, rate);
    print_seconds("delay floor: ", end - start, rate);
    return 0;
}
