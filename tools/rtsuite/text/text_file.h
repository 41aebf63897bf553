// Whole text files read and written, with the system's reason when that fails.
#pragma once

#include <string>

#include "step_failure.h"

// The file's whole content; throws StepFailure "cannot read PATH: reason".
std::string read_text_file(const std::string& path);

// Replace the file's content with text; throws StepFailure "cannot write PATH: reason".
void write_text_file(const std::string& path, const std::string& text);
