// Whether an A/B session's budget can hold, by each program's probe runs, the fewest pairs that
// bound an interval: such a session could only end inconclusive.
#pragma once

#include <vector>

#include "program_plan.h"

// Refuse (throwing StepFailure) a budget in which, by its probe runs and a run of one operation on
// each side (base, then new, as sides are), a program cannot take fewest_pairs pairs; a sizing run that fails is kept in its
// side's record as its sizing failure.
void check_budget(std::vector<SidePlans>& programs, double budget_seconds, int fewest_pairs);
