// The result line of the cycle benchmarks: identity, total and average per operation.
#pragma once

#include <string_view>

#include "cycle_counter.h"

// What stands between the identity and the total, for the writer and for the readers of the lines.
inline constexpr std::string_view cycles_separator = "\t: cycles - ";

// Write identity, "\t: cycles - ", total, label, average and end of line to standard output,
// as one piece, so that result lines of threads finishing together never mix.
void print_result_line(std::string_view identity, std::string_view label, CycleCount total, CycleCount average);
