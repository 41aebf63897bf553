// Running the selected benchmark programs, each several times, and collecting the report.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalogue.h"
#include "cpu_placement.h"
#include "suite_report.h"

// What a suite run does; the command line writes these fields directly, so each default is here only.
struct SuiteSettings {
    std::vector<const BenchmarkProgram*> programs;
    int repeat = 5;
    std::optional<int> ops;          // -n (or the item count) for every program; else sized by min_time_seconds
    double min_time_seconds = 0.2;   // each measuring thread's measured span at least this, in counter time
    bool trace = false;              // -v for the programs that record a trace
    bool distribution = true;        // -H for the cycle-measuring programs
    std::optional<Placement> placement; // for every cycle-measuring program; else each one's own
    std::vector<int> cpus;           // the processors to choose from, ascending, all in this process's mask
    std::optional<int> priority;     // SCHED_FIFO priority of every program, already known to be possible
    std::string bin_dir;             // where the programs are
    double time_limit_seconds = 300; // per run; then its whole process group is killed
    bool show_progress = false;      // which program, which run, elapsed time, on standard error
};

// Run every selected program repeat times, one run after the other, never through a shell, each
// on the processors its placement chooses and at the priority asked for; check the machine before
// and after.
SuiteReport run_suite(const SuiteSettings& settings);
