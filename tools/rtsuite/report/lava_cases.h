// A run's LAVA test cases, one line each, which the LAVA test definition hands to lava-test-case:
// "NAME RESULT [MEASUREMENT ns]".
#pragma once

#include <string>

#include "suite_report.h"

// Each program's case with its figure per operation (the table's ns/op), and where it has a pooled
// distribution its "-p99" and "-max" cases; in an A/B session's file each side's, named
// "NAME-base" and "NAME-new". A case passes where every run of the program and the run that sized
// them succeeded; a program without a figure has a failed case without a measurement.
std::string report_lava_cases(const SuiteReport& report);
