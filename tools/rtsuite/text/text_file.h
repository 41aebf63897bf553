// Whole text files read, with the system's reason when that fails.
#pragma once

#include <string>

#include "step_failure.h"

// The file's whole content; throws StepFailure "cannot read PATH: reason".
std::string read_text_file(const std::string& path);
