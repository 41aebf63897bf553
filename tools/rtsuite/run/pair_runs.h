// One program's pairs in an A/B session: its two sides' runs back to back in a balanced random
// order, pair after pair, until its verdict settles.
#pragma once

#include <optional>
#include <vector>

#include "paired_session.h"
#include "program_plan.h"
#include "progress_line.h"
#include "suite_session.h"

// Take the pairs of the program at index until it is settled, its budget is spent or it has taken
// its most pairs, each look asking whether it is settled; the progress line counts session_runs
// in all where they are known before.
void take_pairs(std::vector<SidePlans>& programs, size_t index, const PairedSessionPlan& plan,
                std::optional<int> session_runs, SuiteSession& session, const ProgressLine& progress);
