// The lines under the table and the chart that say what a program's figures are: of which
// operation each one is, where they are not all of one, and whether the counter resolves its p50.
// Each begins with the record's name as the caller shows it (record_name.h).
#pragma once

#include <optional>
#include <string>

#include "suite_report.h"

// Where the record's result lines' average is of another operation than its distribution
// (yieldtime's halved figure), what each figure of its row is of: avg, then p50 to max, ns/op with
// whichever of them it shows. None where they are all of one operation, or there is no figure.
std::optional<std::string> row_operation_note(const SuiteReport& report, const ProgramReport& program,
                                              const std::string& name);

// The same for the chart: what its bar and its percentile line are of, and the average in
// nanoseconds where the chart does not draw it.
std::optional<std::string> chart_operation_note(const SuiteReport& report, const ProgramReport& program,
                                                const std::string& name);

// Where the record's pooled p50 lies within a few of the report's counter steps
// (counter_resolution.h): that it does, the step, and that ab and compare judge it on its trimmed average.
// None otherwise.
std::optional<std::string> resolution_note(const SuiteReport& report, const ProgramReport& program,
                                           const std::string& name);
