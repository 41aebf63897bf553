// The lines under the table and the chart that say what a program's figures are: of which
// operation each one is, where they are not all of one, and whether the counter resolves its p50.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "suite_report.h"

// The program as its row names it: with its side in an A/B session's file.
std::string row_label(const ProgramReport& program);

// Where the program's result lines' average is of another operation than its distribution (yieldtime's
// halved figure), what each figure of its row is of: avg, then p50 to max with ns/op where ns/op is
// the p50. None where they are all of one operation.
std::optional<std::string> row_operation_note(const ProgramReport& program);

// The same for the chart: what its bar and its percentile line are of, and its average in
// nanoseconds, which the chart does not draw.
std::optional<std::string> chart_operation_note(const ProgramReport& program, std::uint64_t cycles_per_second);

// Where the program's pooled p50 lies within a few counter steps (counter_resolution.h): that it
// does, the step, and that ab and compare judge it on its average. None otherwise.
std::optional<std::string> resolution_note(const ProgramReport& program, std::optional<std::uint64_t> counter_step);
