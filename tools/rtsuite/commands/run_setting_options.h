// The options that decide how each run is made, which run takes and ab takes for both sides and
// inside each side's quotes.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "session_setup.h"

// Add the PROGRAM arguments to command, checked against the catalogue and read into programs in
// its order.
void add_program_argument(CLI::App& command, std::vector<const BenchmarkProgram*>& programs);

// Add the options that decide how each run is made (run's own but PROGRAM, --repeat, --order,
// --seed and the reports) to command, read into settings.
void add_run_setting_options(CLI::App& command, SuiteSettings& settings);
