// The suite report as an SVG bar chart of nanoseconds per operation beside a percentile plot.
#pragma once

#include <string>

#include "suite_report.h"

// One bar per program with figures, of the table's ns/op (operation_figure) and named after it,
// whiskers over the runs (the avg: over the result lines), on a logarithmic axis so that a 30 ns
// lock and a 3 ms list operation are both readable; then one percentile line per program with a
// distribution, --explain's worst operations marked on it; under both, a bar per cause that
// --explain found, of its share of the worst operations' excess.
std::string report_svg(const SuiteReport& report);
