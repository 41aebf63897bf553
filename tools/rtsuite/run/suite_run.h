// Running the selected benchmark programs, each several times, and collecting the report. A
// session is made of pieces that an A/B session's two sides reuse: begin (suite_session.h), plan
// each program (program_plan.h), take its runs in any order and close each program
// (taken_runs.h), end.
#pragma once

#include "suite_report.h"
#include "suite_settings.h"

// Run every selected program repeat times, each on the processors its placement chooses and at
// the priority asked for, never through a shell: round by round, each round's programs in a fresh
// random order from the settings' seed, or each program's runs one after the other for the
// sequential order. The probe runs come first; the machine is checked before and after. A stop
// signal (catch_stop_signals) ends it at once: the report holds every program with a run finished
// before it, each with those runs, the run it ended left out; stop_if_asked then throws.
SuiteReport run_suite(const SuiteSettings& settings);
