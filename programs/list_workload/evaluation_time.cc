/*
 * Turns a cycle count and its rate into seconds, by way of nanoseconds, and prints them.
 */
#include "evaluation_time.h"

#include <iostream>

#include "cycle_conversion.h"

void print_evaluation_time(CycleCount elapsed, std::uint64_t rate)
{
    const double seconds = static_cast<double>(cycles_to_nanoseconds(elapsed, rate)) / 1'000'000'000.0;
    std::cout << "evaluation time: " << seconds << " sec." << std::endl;
}
