// `rtsuite compare`: its options, and the comparison of two run files they ask for.
#pragma once

#include <CLI/CLI.hpp>

#include <ostream>

#include "comparison.h"

// Add the `compare` subcommand to app, its options read into settings.
CLI::App* add_compare_command(CLI::App& app, CompareSettings& settings);

// Read both files, print the table on out and write json_path. Returns 0, or 1 when any program is
// slower, or 2 (with the step and why on err) when a setting is out of range, a file cannot be
// read or is not a run file, or the JSON cannot be written, then before anything is printed.
int compare_runs(const CompareSettings& settings, std::ostream& out, std::ostream& err);
