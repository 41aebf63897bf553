// `rtsuite export`: a file written by `rtsuite run --json`, written again in one of the report formats.
#pragma once

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>

#include "command_row.h"

// What the command line of `rtsuite export` says.
struct ExportArguments {
    std::string format; // a report format's name
    std::string run_path;
};

// Add export's options to command, read into arguments.
void add_export_options(CLI::App& command, ExportArguments& arguments);

// export's options on command, and what runs it once they are read.
DefinedCommand define_export_command(CLI::App& command, const CommandContext& context);

// Read the run file and print it on out in the format. Returns 0, or 2 (with the step and why on
// err) when the file cannot be read or is not a run file.
int export_run_file(const ExportArguments& arguments, std::ostream& out, std::ostream& err);
