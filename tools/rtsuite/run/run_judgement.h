// Judging one finished run of a benchmark program from what it printed: its figures read, and
// why it does not count, if it does not.
#pragma once

#include "catalogue.h"
#include "suite_report.h"

// The flags one run was started with, as its command line gives them.
struct RunOptions {
    int ops = 0;                   // -n, or the list programs' item count
    bool trace = false;            // -v
    bool distribution = false;     // -H
    bool bind_each_thread = false; // -a
    int worst = 0;                 // -W: the worst operations each measuring thread names; 0 for none
};

// Judge one finished run of the given options from what it printed; fills results, trace,
// distribution and failure.
void judge_run(const BenchmarkProgram& program, const RunOptions& options, RunRecord& run);
