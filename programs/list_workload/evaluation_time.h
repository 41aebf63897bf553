// The result line of the list benchmarks.
#pragma once

#include <cstdint>

#include "cycle_counter.h"

// Write "evaluation time: ", the elapsed seconds with at most 6 significant digits, " sec."
// and end of line to standard output.
void print_evaluation_time(CycleCount elapsed, std::uint64_t rate);
