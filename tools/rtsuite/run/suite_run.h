// Running the selected benchmark programs, each several times, and collecting the report. A
// session is made of pieces that other sessions (two sides of a comparison) reuse: begin, plan
// each program, take its runs in any order, close each program, end.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalogue.h"
#include "machine_check.h"
#include "one_run.h"
#include "progress_line.h"
#include "suite_report.h"
#include "warning_lines.h"
#include "worst_explainer.h"

// What a suite run (or one side of an A/B session) is asked for: filled by the command line, checked
// against the machine when the run is set up (session_setup.h), then read by the run and its reports.
struct SuiteSettings {
    std::vector<const BenchmarkProgram*> programs; // in the catalogue's order; none asked for: every one
    RunSettings run;                               // recorded in the report as they are
    std::optional<int> priority;                   // SCHED_FIFO priority of every program
    std::vector<std::string> command_line;         // rtsuite's own, for the reports
    std::optional<std::string> label;              // --label: the machine's name in a fleet report
    bool show_progress = false;                    // the progress line on standard error
    WorstExplainer* explainer = nullptr;           // --explain: traces each run of a cycle-measuring program
};

// What a session collects between its pieces.
struct SuiteSession {
    SuiteReport report;                       // its date and machine; the caller adds the settings and programs
    MachineSnapshot start;                    // the machine check's first reading
    std::vector<int> cpus_used;               // by the programs planned so far
    int runs_taken = 0;                       // the last run's sequence number
    std::vector<ProgramPlacement> placements; // of the cycle-measuring programs planned so far
    std::vector<FigureVariation> variations;  // of the programs closed so far
    std::vector<std::string> scheduling_lines;
};

// A program made ready for its runs.
struct ProgramPlan {
    const BenchmarkProgram* program = nullptr;
    ProgramReport report;                // its placement, processors, run length and probe; the runs as they are taken
    RunSetup setup;                      // how each run is started
    WorstExplainer* explainer = nullptr; // --explain's, for a cycle-measuring program
    double min_time_seconds = 0;         // the span its runs were sized to; 0 when not sized by time
};

// The setup of a probe run of ops operations: the program's own, without a trace or distributions.
RunSetup probe_setup(const RunSetup& setup, int ops);

// The session's date, machine and first machine reading.
SuiteSession begin_session();

// Choose the program's processors by its placement and its run length (--ops, its workload, or
// sized by time from a probe run), as settings ask; a probe run is shown where the session is.
ProgramPlan plan_program(const BenchmarkProgram& program, const SuiteSettings& settings, SuiteSession& session,
                         const ProgressLine& progress, const Progress& where);

// Take one run of the planned program, numbered in the session's order, with its measured span;
// traced, and its worst operations explained, where the plan has --explain's explainer. A probe
// taken while the host was slower can size the runs short: when the first counted run of a program
// sized by time falls short of --min-time (below the cap of operations, and untraced), the runs are
// sized again from it and it is taken again at the new length, recorded as resized_by. After a stop
// signal it throws StopRequest, recording nothing of the run it ended.
void take_run(ProgramPlan& plan, SuiteSession& session);

// Take the plan's only run again at ops operations, recording the run it replaces as resized_by.
void take_first_run_again(ProgramPlan& plan, int ops, SuiteSession& session);

// The program's report with its aggregate (and --explain's explanation); its warnings are kept for
// the session's end.
ProgramReport close_program(ProgramPlan plan, const std::optional<int>& priority, SuiteSession& session);

// The machine check over the session, and every warning in the report.
SuiteReport end_session(SuiteSession session);

// Run every selected program repeat times, each on the processors its placement chooses and at
// the priority asked for, never through a shell: round by round, each round's programs in a fresh
// random order from the settings' seed, or each program's runs one after the other for the
// sequential order. The probe runs come first; the machine is checked before and after. A stop
// signal (catch_stop_signals) ends it at once: the report holds every program with a run finished
// before it, each with those runs, the run it ended left out; stop_if_asked then throws.
SuiteReport run_suite(const SuiteSettings& settings);
