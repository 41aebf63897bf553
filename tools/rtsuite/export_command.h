// `rtsuite export`: a file written by `rtsuite run --json`, written again in one of the report formats.
#pragma once

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>

// What the command line of `rtsuite export` says.
struct ExportArguments {
    std::string format; // a report format's name
    std::string run_path;
};

// Add the `export` subcommand to app, its options read into arguments.
CLI::App* add_export_command(CLI::App& app, ExportArguments& arguments);

// Read the run file and print it on out in the format. Returns 0, or 2 (with the step and why on
// err) when the file cannot be read or is not a run file.
int export_run_file(const ExportArguments& arguments, std::ostream& out, std::ostream& err);
