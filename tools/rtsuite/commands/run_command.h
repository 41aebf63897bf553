// `rtsuite run`: its options, and the suite run they ask for with its reports.
#pragma once

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>
#include <vector>

#include "command_row.h"
#include "report_options.h"
#include "session_setup.h"

// Add run's options to command, read into settings and reports; program_dir is --bin's default.
void add_run_options(CLI::App& command, SuiteSettings& settings, ReportPaths& reports, const std::string& program_dir);

// run's options on command, and what runs it once they are read.
DefinedCommand define_run_command(CLI::App& command, const CommandContext& context);

// Check what the machine can give, run the suite, print its table on out and write the reports.
// Returns 0 when every run succeeded; 1 when one failed or a report could not be written after the
// run; 2 (with the step and why on err) before any run when a processor or priority cannot be had,
// a report cannot be written or --explain cannot trace. At SIGINT, SIGTERM or SIGHUP it ends the
// running program's process group and then rtsuite by the same signal, writing no report.
int run_suite_command(const SuiteSettings& settings, std::ostream& out, std::ostream& err,
                      const TraceSessionOpener& open_session = open_trace_session, const ReportPaths& reports = {});
