// An A/B session's verdicts as a table for the terminal or in Markdown.
#pragma once

#include <string>
#include <vector>

#include "suite_report.h"
#include "text_table.h"

// A side's median as the table prints it, in the figure's unit: cycles to a tenth, seconds to four
// significant digits; "-" without a counted pair.
std::string paired_median_text(const PairedVerdict& verdict, double median);

// One row per program: pairs, both sides' medians, the change with its 95 % interval, the p99's
// change and the verdict; then a note on the confidence the verdicts were taken at, for each
// program judged on its average because its p50 lay within a few counter steps that it was, and
// for each inconclusive program how many pairs would likely settle it.
std::string paired_table(const std::vector<PairedVerdict>& verdicts, double verdict_confidence, TableStyle style);
