// The options that decide how each run is made, which run takes and ab takes for both sides and
// inside each side's quotes.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "session_setup.h"

// Add the PROGRAM arguments, checked against the catalogue, to command.
void add_program_argument(CLI::App& command, std::vector<std::string>& programs);

// Add the options that decide how each run is made (run's own but PROGRAM, --repeat, --order,
// --seed and the reports) to command, read into arguments.
void add_run_setting_options(CLI::App& command, RunArguments& arguments);
