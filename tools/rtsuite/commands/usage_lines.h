// The usage line of each command, written from the options its row's definition added, for the
// end of rtsuite --help.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

// "rtsuite run [PROGRAM...] [--repeat N] [--order interleaved|sequential] ...": command's
// positionals and options in the order they were added, those it only refuses left out.
std::string usage_line(const CLI::App& command);

// The usage lines of app's commands, one a line under a heading.
std::string usage_lines(const CLI::App& app);
