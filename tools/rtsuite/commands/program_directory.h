// Where rtsuite finds the benchmark programs when no --bin is given.
#pragma once

#include <string>

// The installed programs' directory relative to rtsuite's own directory (../lib/rtsuite/bin) when
// it exists, as in an installed or extracted package; else rtsuite's own directory, as in a build tree.
std::string default_program_directory(const std::string& own_directory);
