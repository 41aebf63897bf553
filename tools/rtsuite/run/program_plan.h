// A program made ready for its runs in a session: its processors chosen by its placement, and its
// runs' length.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "catalogue.h"
#include "one_run.h"
#include "suite_report.h"
#include "suite_session.h"
#include "suite_settings.h"

struct ProgramPlan {
    const BenchmarkProgram* program = nullptr;
    const SuiteSettings* settings = nullptr; // what its session (or its side of one) asks; outlives the plan
    ProgramReport report; // its placement, processors, run length and probe; the runs as they are taken
                          // (its operations per run are written when it is closed)
    RunSetup setup;       // how each run is started, its operations per run among it
};

// --explain's explainer where the settings have one and the program measures cycles, else none.
WorstExplainer* plan_explainer(const ProgramPlan& plan);

// The span the plan's runs were sized to (its settings' --min-time, or the program's shortest run
// if longer); 0 when they were not sized by time.
double sized_min_time(const ProgramPlan& plan);

// A program's two sides in an A/B session: base, then new.
using SidePlans = std::array<ProgramPlan, 2>;

// Shows the step a session has come to ("probe run") on its progress line.
using ShowStep = std::function<void(const std::string& step)>;

// Choose the program's processors by its placement, among the session's and with the topology it
// read at its start, and its run length (--ops, its workload, or sized by time from a probe run,
// shown as a step), as settings ask, noting its processors in the session. The plan keeps
// settings for its runs, so they must outlive it.
ProgramPlan plan_program(const BenchmarkProgram& program, const SuiteSettings& settings, SuiteSession& session,
                         const ShowStep& show_step);
