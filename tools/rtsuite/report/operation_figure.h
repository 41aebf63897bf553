// The one figure per operation that the table's ns/op and the chart's bars show.
#pragma once

#include <cstdint>
#include <optional>

#include "suite_report.h"

// A program's figure per operation in nanoseconds, with what it is and its spread.
struct OperationFigure {
    const char* name; // "p50": of every operation pooled; "avg": the median of the result lines'
                      // averages; "eval": the median evaluation time over the operations
    double ns;
    double low_ns;  // the smallest and the largest of what it is the median of: each run's p50,
    double high_ns; // each result line's average, each run's evaluation time
};

// The p50 of the pooled distribution where there is one, else the programs' average, else the
// evaluation time per operation; none without figures.
std::optional<OperationFigure> operation_figure(const ProgramReport& program, std::uint64_t cycles_per_second);
