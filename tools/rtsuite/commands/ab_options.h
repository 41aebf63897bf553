// What `rtsuite ab` takes where: run's options that hold for both sides outside the quotes, a
// side's own inside them, and ab's own only outside; each option in the wrong place is refused
// with the reason.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "session_setup.h"

// Add to ab, in a group of their own, run's options that ab does not take, each refused with the
// reason when given: "--svg: not an option of ab: ab writes only --json".
void refuse_run_only_options(CLI::App& ab);

// A side's options, split as a shell splits words but with nothing expanded, read on top of those
// that hold for both sides through run's own definitions of them. Throws StepFailure with the
// mistake: a quote left open, an option of ab's own or one ab does not take ("--repeat: not a
// side's option: ab takes its runs in pairs"), a program, or a bad value.
SuiteSettings side_arguments(const SuiteSettings& shared, const std::string& options);
