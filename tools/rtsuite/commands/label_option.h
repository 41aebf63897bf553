// --label NAME: the name a run file goes by in a report of many machines, of a set of characters
// that is safe in a file name, a shell word and a farm's test-set name.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

// Add --label to command, read into label.
void add_label_option(CLI::App& command, std::optional<std::string>& label);
