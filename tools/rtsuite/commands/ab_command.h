// `rtsuite ab`: its options, and the A/B session they ask for with its verdicts.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "command_row.h"
#include "report_options.h"
#include "session_setup.h"

// What the command line of `rtsuite ab` says: run's options that hold for both sides, each side's
// own run options as one string, and how the session stops.
struct AbArguments {
    SuiteSettings shared; // PROGRAM and run's options outside the quotes
    std::string base_options;
    std::string new_options;
    std::optional<std::uint64_t> seed; // of the order within each pair; none for a random one
    std::optional<int> pairs;          // a fixed number of pairs, judged once; none for the looks
    double budget_seconds = 60;        // of runs per program, both sides together
    double threshold_percent = 2;      // the smallest change that counts
    ReportPaths reports;               // the session's run file, where asked
};

// Add ab's options to command, read into arguments; program_dir is --bin's default.
void add_ab_options(CLI::App& command, AbArguments& arguments, const std::string& program_dir);

// ab's options on command, and what runs it once they are read.
DefinedCommand define_ab_command(CLI::App& command, const CommandContext& context);

// Check both sides' options (as `rtsuite run` checks its own) and the JSON's path, run the pairs,
// print each program's verdict on out and write the run file. Returns 0; 1 when a program is
// slower or runs of it failed on a side (its row says FAILED, and the other programs are still
// judged); 2 (with the side, the step and why on err) before any run when a side's options are not
// run's, name a program, or ask for what the machine cannot give, --pairs is too few to bound an
// interval, or the JSON cannot be written, and right after the probe runs when by them the budget
// cannot hold the fewest pairs that bound one. At
// SIGINT, SIGTERM or SIGHUP it ends the running program's process group and then rtsuite by the
// same signal, writing no report.
int run_ab_command(const AbArguments& arguments, std::ostream& out, std::ostream& err);
