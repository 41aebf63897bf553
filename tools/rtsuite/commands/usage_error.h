// What a command line that CLI11 refused got wrong, in words that name the mistake.
#pragma once

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>

// The mistake in the command line that app's parse refused with error. First an option that its
// command does not know, "unknown option --jsno; did you mean --json?": CLI11 checks the values it
// took before it looks at what it left over, and would name the unknown option's value as a wrong
// PROGRAM. Then a command it does not know, another word left over, or no command at all; else
// CLI11's own words, which name the option and what it takes.
std::string usage_mistake(const CLI::App& app, const CLI::ParseError& error);

// End a command line that app's parse stopped with error: print the help or the version on out and
// return 0, or say the mistake on err, "rtsuite COMMAND: MISTAKE", and return exit_refused.
int end_stopped_command_line(const CLI::App& app, const CLI::ParseError& error, std::ostream& out, std::ostream& err);
