// The run file that `rtsuite run --json` writes: its one writer and its one reader, which every
// command that takes a run file reads it through.
#pragma once

#include <string>

#include "suite_report.h"

// The layout's version, written as "schema_version"; files written before there was one carry none.
inline constexpr int run_file_schema_version = 11;

// The whole report, raw lines and command lines included, as the run file holds it.
std::string report_to_json(const SuiteReport& report);

// The report a run file's text holds: of this layout or an earlier one, whose fields that came
// later keep their empty values. Throws StepFailure, saying where and what is wrong
// ("programs[2].runs[0].distribution.p50: not a whole number"), at an unknown schema version, a
// field missing that the file's version has, a value of another type, or a number its field
// cannot hold.
SuiteReport report_from_json(const std::string& text);

// The report of the run file at path; throws StepFailure naming the file and what is wrong.
SuiteReport read_run_file(const std::string& path);
