// Running the selected benchmark programs, each several times, and collecting the report.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalogue.h"
#include "suite_report.h"
#include "worst_explainer.h"

// What a suite run does.
struct SuiteSettings {
    std::vector<const BenchmarkProgram*> programs;
    RunSettings run;                     // recorded in the report as they are; the placement a known name
    std::optional<int> priority;         // SCHED_FIFO priority of every program, already known to be possible
    bool show_progress = false;          // which program, which run, elapsed time, on standard error
    WorstExplainer* explainer = nullptr; // --explain: traces each run of a cycle-measuring program
};

// Run every selected program repeat times, one run after the other, never through a shell, each
// on the processors its placement chooses and at the priority asked for; check the machine before
// and after. After a stop signal (catch_stop_signals) throws StopRequest once the run it ended is
// collected.
SuiteReport run_suite(const SuiteSettings& settings);
