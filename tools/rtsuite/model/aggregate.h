// The figures of one run, and the aggregates over a program's runs.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "suite_report.h"

// The mean of the averages of the run's result lines, in cycles; none without result lines.
std::optional<double> mean_average(const RunRecord& run);

// The share of a run's operations, fastest first, that trimmed_average takes: the waits on the
// other thread or the host (a handful of them can double a run's mean, and their share moves from
// run to run) stay out of it.
inline constexpr std::uint64_t trimmed_per_mille = 900;

// The mean of the run's fastest operations up to its p90's rank, in cycles, from its histogram with
// each bucket taken at its middle (exact below 256 cycles, within 1/256 above); none without a
// log-linear histogram.
std::optional<double> trimmed_average(const RunRecord& run);

// The figure of one successful run that its runs are compared by: the p50 of its distribution,
// else the mean of its result lines' averages, else its evaluation time; none without figures.
std::optional<double> run_figure(const RunRecord& run);

// The aggregates of a program's successful runs, nanoseconds from the counter's rate.
ProgramAggregate aggregate_runs(const std::vector<RunRecord>& runs, int ops_per_run, std::uint64_t cycles_per_second);

// How many of a program's runs failed.
int failed_runs(const ProgramReport& program);
