// One run of a benchmark program: started on its processors at its priority, collected within its
// time limit, and judged from what it printed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalogue.h"
#include "suite_report.h"

// How one run is started, beyond the program's own defaults; a flag only where the program takes it.
struct RunOptions {
    int ops = 0;                   // -n, or the list programs' item count
    bool trace = false;            // -v
    bool distribution = false;     // -H
    bool bind_each_thread = false; // -a
    int worst = 0;                 // -W: the worst operations each measuring thread names; 0 for none
};

// The options of a run of ops operations: each flag asked for where the program takes it.
RunOptions run_options(const BenchmarkProgram& program, int ops, bool trace, bool distribution, bool bind_each_thread);

// The command line of one run.
std::vector<std::string> program_command_line(const BenchmarkProgram& program, const std::string& bin_dir,
                                              const RunOptions& options);

// How every run of one program is started.
struct RunSetup {
    RunOptions options;
    std::vector<int> cpus;           // the affinity mask, set in the child before its exec
    std::optional<int> priority;     // SCHED_FIFO, set in the child before its exec
    std::string bin_dir;             // where the program is
    double time_limit_seconds = 300; // then its whole process group is killed
};

// Run the program once, never through a shell, and record how it ended, what it printed, the
// scheduling it ran under and the judgement of its output.
RunRecord run_once(const BenchmarkProgram& program, const RunSetup& setup);

// Judge one finished run of the given options from what it printed; fills results, trace,
// distribution and failure.
void judge_run(const BenchmarkProgram& program, const RunOptions& options, RunRecord& run);
