// The notes under a suite report's table: what its figures are, the rows whose figures need a
// word, the priority, the failures and --explain's findings, each as one line of text.
#pragma once

#include <string>
#include <vector>

#include "suite_report.h"

// The notes in the order the table shows them: the figures' note, how close the pooled percentiles
// are (with distributions), an A/B session's ns/op, each row's operation and resolution notes, the
// priority when one was asked for, each sizing or run failure with its standard error on one line,
// then the explanations.
std::vector<std::string> table_notes(const SuiteReport& report);
