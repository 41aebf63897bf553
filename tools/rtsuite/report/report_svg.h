// The suite report as an SVG bar chart of nanoseconds per operation.
#pragma once

#include <string>

#include "suite_report.h"

// One bar per program with figures (its median), whiskers from minimum to maximum, on a
// logarithmic axis so that a 30 ns lock and a 3 ms list operation are both readable.
std::string report_svg(const SuiteReport& report);
