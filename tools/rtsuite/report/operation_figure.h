// The one figure per operation that the table's ns/op and the chart's bars show.
#pragma once

#include <optional>
#include <string>

#include "suite_report.h"

// A program's figure per operation in nanoseconds, with what it is and its spread.
struct OperationFigure {
    // Its column's name (figure_names): "p50" of every operation pooled; "avg": the median of the
    // result lines' averages; "eval": the median evaluation time over the operations; "median": an
    // A/B side's median of its runs' figure over the pairs, as ab judged them.
    const char* name;
    double ns;
    double low_ns;             // the smallest and the largest of what it is the median of: each run's p50,
    double high_ns;            // each result line's average, each run's evaluation time, each paired run's figure
    std::string paired_median; // for "median": the median as ab's table prints it, with its figure
                               // ("10143.0 p50 cycles"); else empty
};

// In an A/B session's file, for a side with a verdict on counted pairs, that side's median as ab's
// table gives it. Else the p50 of the pooled distribution where there is one, else the programs'
// average, else the evaluation time per operation; none without figures.
std::optional<OperationFigure> operation_figure(const SuiteReport& report, const ProgramReport& program);
