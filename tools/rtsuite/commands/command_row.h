// A command of rtsuite as one row: its name, its summary for --help, and the function that adds
// its options to its subcommand and hands back what runs it once they are read.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Where the commands are run from.
struct CommandContext {
    std::string program_directory;         // --bin's default
    std::vector<std::string> command_line; // rtsuite's own, its path first, for the reports
};

// A command whose options are added, ready to run once they are read.
struct DefinedCommand {
    // Run it: its table on out, its failures on err; returns its exit status.
    std::function<int(std::ostream& out, std::ostream& err)> run;
    // Where the command reads its own arguments before CLI11 does (compare's "--"): rearranges
    // argv and returns how many of it are then for CLI11. None for a command that needs nothing.
    std::function<int(int argc, char* argv[])> arrange = nullptr;
};

struct CommandRow {
    std::string_view name;
    std::string_view summary; // for --help
    DefinedCommand (*define)(CLI::App& command, const CommandContext& context);
};
