// A planned program's runs taken one by one, each numbered in the session's order.
#pragma once

#include "program_plan.h"
#include "suite_session.h"

// Take one run of the planned program as its settings ask, numbered in the session's order, with
// its measured span; traced, and its worst operations explained, where the plan has --explain's
// explainer. A probe taken while the host was slower can size the runs short: when the first
// counted run of a program sized by time falls short of --min-time (below the cap of operations,
// and untraced), the runs are sized again from it and it is taken again at the new length,
// recorded as resized_by. After a stop signal it throws StopRequest, recording nothing of the run
// it ended.
void take_run(ProgramPlan& plan, SuiteSession& session);

// Take the plan's only run again at ops operations, recording the run it replaces as resized_by.
void take_first_run_again(ProgramPlan& plan, int ops, SuiteSession& session);
