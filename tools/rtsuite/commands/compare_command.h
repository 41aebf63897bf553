// `rtsuite compare`: its options, and the comparison of the run files they ask for.
#pragma once

#include <CLI/CLI.hpp>

#include <ostream>

#include "command_row.h"
#include "comparison.h"

// Add the `compare` subcommand to app, its options read into settings and its files, up to any
// "--", into settings.base_paths.
CLI::App* add_compare_command(CLI::App& app, CompareSettings& settings);

// Add compare's options to command, read into settings.
void add_compare_options(CLI::App& command, CompareSettings& settings);

// compare's options on command, and what runs it once they are read, its new side taken first.
DefinedCommand define_compare_command(CLI::App& command, const CommandContext& context);

// For `rtsuite compare BASE... -- NEW...`: the files after the first "--" into settings.new_paths,
// with settings.separated, and the options among them (compare's, as its command defines them)
// moved before it with their values: CLI11 ends a command's files at "--", and would take every
// option after it for a file. Returns how many of argv are then for CLI11 (argc when the command is
// not compare or has no "--").
int take_new_side(const CLI::App& compare, int argc, char* argv[], CompareSettings& settings);

// Read the files, print the table on out and write json_path; one file without "--" is an A/B
// session's, whose pairs are judged again. Returns 0, or 1 when any program is slower (or, in an A/B session's file, failed), or 2 (with
// the step and why on err) when the files do not make two sides, a setting is out of range, a file
// cannot be read or is not a run file, or the JSON cannot be written, then before anything is printed.
int compare_runs(const CompareSettings& settings, std::ostream& out, std::ostream& err);
