// What a suite run (or one side of an A/B session) is asked for: filled by the command line, checked
// against the machine when the session is set up (session_setup.h), then read by the session, each
// run and the reports.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalogue.h"
#include "run_settings.h"

class WorstExplainer;

struct SuiteSettings {
    std::vector<const BenchmarkProgram*> programs; // in the catalogue's order; none asked for: every one
    RunSettings run;                               // recorded in the report as they are
    std::optional<int> priority;                   // SCHED_FIFO priority of every program
    std::vector<std::string> command_line;         // rtsuite's own, for the reports
    std::optional<std::string> label;              // --label: the machine's name in a fleet report
    bool show_progress = false;                    // the progress line on standard error
    WorstExplainer* explainer = nullptr;           // --explain: traces each run of a cycle-measuring program
};
