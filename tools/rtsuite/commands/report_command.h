// `rtsuite report FILE...`: run files of many machines or kernels side by side in one table.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "command_row.h"

struct ReportArguments {
    std::vector<std::string> paths;
    std::optional<std::string> baseline; // the machine the ratios are to; none: the first
    std::string markdown_path;           // --markdown; "" for none
    std::string svg_path;                // --svg; "" for none
};

// report's options on command, and what runs it once they are read.
DefinedCommand define_report_command(CLI::App& command, const CommandContext& context);

// Read the files, print the table on out and write the Markdown and SVG asked for. Returns 0, 1
// when a program failed in any file, or 2 (with the step and why on err) for a file that cannot be
// read, is not a run file or is an A/B session's, a baseline that names no machine, or an output
// file that cannot be written (refused before anything is printed, but for a failed write).
int report_fleet(const ReportArguments& arguments, std::ostream& out, std::ostream& err);
