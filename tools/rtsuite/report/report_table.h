// The suite report as a table for the terminal.
#pragma once

#include <string>

#include "suite_report.h"

// One row per program with its placement and processors, the priority when one was asked for,
// then the failed runs with their status and standard error, then (when traces were recorded) one
// row per traced program, then the warnings.
std::string report_table(const SuiteReport& report);
