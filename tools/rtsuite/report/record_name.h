// How the reports name a program's record: an A/B session's file holds each program twice, once per
// side, so there the side and the options it was given go with the name.
#pragma once

#include <string>

#include "suite_report.h"

// The record's side with that side's options where it was given any: "base", "new: --placement
// same"; "" for a record of `rtsuite run`.
std::string side_text(const SuiteReport& report, const ProgramReport& program);

// The program's name, with side_text in brackets where there is one: "semring (new: --placement same)".
std::string record_name(const SuiteReport& report, const ProgramReport& program);
