// What every written report begins with: where and when it was measured, by which build and with
// which command line, so that a chart or a table read apart from its run says what it shows.
#pragma once

#include <string>
#include <vector>

#include "suite_report.h"

// The machine ("host: CPU (N processors), kernel, PREEMPT_RT or not, hypervisor"), the date and the
// build, and the command line, one line each; what the file does not record is said to be so.
std::vector<std::string> report_header_lines(const SuiteReport& report);

// The command line as a shell would take it back: each argument that a shell would split or expand
// in single quotes.
std::string shell_command_line(const std::vector<std::string>& arguments);
