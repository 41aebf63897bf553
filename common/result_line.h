// The result line of the cycle benchmarks: identity, total and average per operation.
#pragma once

#include <string_view>

#include "cycle_counter.h"

// What stands between the identity and the total, for the writer and for the readers of the lines.
inline constexpr std::string_view cycles_separator = "\t: cycles - ";

// What stands between the identity and the figures of its distribution line and of its histogram
// line; a histogram without buckets ends with the dash, so that no line ends in a blank.
inline constexpr std::string_view distribution_separator = "\t: distribution - ";
inline constexpr std::string_view histogram_separator = "\t: histogram - ";
inline constexpr std::string_view empty_histogram_separator =
    histogram_separator.substr(0, histogram_separator.size() - 1);

// What stands between the identity and the figures of one of its worst operations (-W).
inline constexpr std::string_view worst_separator = "\t: worst - ";

// Write identity, "\t: cycles - ", total, label, average and end of line to standard output,
// as one piece, so that result lines of threads finishing together never mix.
void print_result_line(std::string_view identity, std::string_view label, CycleCount total, CycleCount average);
