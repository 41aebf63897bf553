// The fleet report as an SVG chart: each machine described once in its colour above a bar per
// program and machine.
#pragma once

#include <string>

#include "fleet_report.h"

// For each program a bar per machine of its first figure (p50, else the ns/op figure) on a
// logarithmic axis, a line on to its maximum with a tick at its p99, and its cell's text beside it;
// the notes of the table under the bars.
std::string fleet_svg(const FleetReport& report);
