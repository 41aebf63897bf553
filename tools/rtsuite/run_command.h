// `rtsuite run`: its options, and the suite run they ask for with its reports.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "suite_run.h"

// What the command line of `rtsuite run` says, before it is checked against the machine.
struct RunArguments {
    RunSettings settings;              // the options recorded as they stand, but for cpus and distribution
    std::vector<std::string> programs; // by name; none for every program
    std::string cpus;                  // taskset's list syntax; "" for this process's mask
    std::optional<int> priority;
    bool no_distribution = false;
    std::map<std::string, std::string> report_paths; // by format name, the files asked for
    std::vector<std::string> command_line;           // rtsuite's own, for the reports
};

// Add the `run` subcommand to app, its options read into arguments; program_dir is --bin's default.
CLI::App* add_run_command(CLI::App& app, RunArguments& arguments, const std::string& program_dir);

// Add the PROGRAM arguments, checked against the catalogue, to command.
void add_program_argument(CLI::App& command, std::vector<std::string>& programs);

// Add the options that decide how each run is made (run's own but PROGRAM, --repeat, --order,
// --seed, --explain, --explain-events and the reports) to command, read into arguments.
void add_run_setting_options(CLI::App& command, RunArguments& arguments);

// The settings the arguments ask for, with what the machine can give checked: throws StepFailure
// at a processor outside this process's mask or a priority that cannot be had.
SuiteSettings settle_run_arguments(const RunArguments& arguments);

// Opens --explain's trace session with these events; throws TraceError with the reason it cannot.
using TraceSessionOpener = std::function<std::unique_ptr<TraceSession>(const std::vector<std::string>& events)>;

// The trace session of this machine's tracefs.
std::unique_ptr<TraceSession> open_trace_session(const std::vector<std::string>& events);

// --explain's tracer, or none without it; throws StepFailure "explain: reason".
std::unique_ptr<WorstExplainer> open_explainer(const RunSettings& settings,
                                               const TraceSessionOpener& open_session = open_trace_session);

// Check what the machine can give, run the suite, print its table on out and write the reports.
// Returns 0 when every run succeeded; 1 when one failed or a report could not be written after the
// run; 2 (with the step and why on err) before any run when a processor or priority cannot be had,
// a report cannot be written or --explain cannot trace. At SIGINT, SIGTERM or SIGHUP it ends the running program's process group and
// then rtsuite by the same signal, writing no report.
int run_suite_command(const RunArguments& arguments, std::ostream& out, std::ostream& err,
                      const TraceSessionOpener& open_session = open_trace_session);
