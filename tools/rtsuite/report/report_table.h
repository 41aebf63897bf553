// The suite report as a table, for the terminal or in Markdown.
#pragma once

#include <string>

#include "suite_report.h"

// For the terminal, as `rtsuite run` prints it: one row per program with its placement and
// processors, the figures' note, what each figure is of where a row's are not of one operation and
// the p50s within a few counter steps, and the priority when one was asked for, then the failed runs with
// their status and standard error, then (when traces were recorded) one row per traced program,
// then the warnings.
std::string report_table(const SuiteReport& report);

// The same in GitHub-flavoured Markdown, the lines under the tables as lists, after the report's
// header lines (the machine, the date and build, the command line) as a list of their own.
std::string report_markdown(const SuiteReport& report);
