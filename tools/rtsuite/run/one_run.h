// One run of a benchmark program: started on its processors at its priority, collected within its
// time limit, and judged from what it printed.
#pragma once

#include <vector>

#include "catalogue.h"
#include "suite_report.h"
#include "suite_settings.h"

// What one run is started with beyond the settings that every run of the session shares.
struct RunSetup {
    int ops = 0;                   // -n, or the list programs' item count
    std::vector<int> cpus;         // the affinity mask the program's placement chose
    bool bind_each_thread = false; // -a, where the placement binds each measuring thread
    bool sizing = false;           // a run that sizes the others: without the trace and the distributions
    int worst = 0;                 // -W: the worst operations each measuring thread names; 0 for none
};

// The setup of a sizing run of ops operations on the same processors.
RunSetup sizing_run(const RunSetup& setup, int ops);

// Run the program once as settings and setup ask (each flag only where the program takes it),
// never through a shell, and record its command line, how it ended, what it printed, the
// scheduling it ran under and the judgement of its output.
RunRecord run_once(const BenchmarkProgram& program, const SuiteSettings& settings, const RunSetup& setup);
