// What a report quotes of a failed run's standard error.
#pragma once

#include <string>

// The last three lines of the text that are not empty, one end of line between each two: where a
// program says why it failed.
std::string err_tail(const std::string& err);
