// What a suite run found: every run's raw output and parsed figures, the aggregates per program
// and the machine they were measured on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue.h"
#include "fifo_priority.h"
#include "latency_distribution.h"
#include "machine_check.h"
#include "output_parse.h"
#include "statistics.h"
#include "trace_summary.h"

struct MachineInfo {
    std::string host_name;
    std::string cpu_model;
    unsigned cores = 0;
    std::string kernel;
    std::uint64_t cycles_per_second = 0;
    std::string rtsuite_version;
    std::string build_type;
    std::optional<MachineCheck> check; // before and after the run; none until the run has ended

    bool operator==(const MachineInfo&) const = default;
};

struct RunRecord {
    std::vector<std::string> command;
    int exit_status = -1;
    int end_signal = 0;
    bool timed_out = false;
    double elapsed_seconds = 0;
    std::string out;
    std::string err;
    std::vector<ResultLine> results;
    std::optional<double> evaluation_seconds;
    std::optional<TraceSummary> trace;
    std::optional<DistributionSummary> distribution; // every operation of the run's measuring threads, with -H
    Histogram histogram;                             // of the same operations
    std::optional<SchedulingState> scheduling; // what the program ran under, read back after its exec
    std::string failure; // why the run does not count; empty when it succeeded

    bool operator==(const RunRecord&) const = default;
};

// Over all result lines (or evaluation times) of a program's successful runs.
struct ProgramAggregate {
    std::optional<Spread> cycles_per_op;
    std::optional<Spread> ns_per_op;
    std::optional<Spread> evaluation_seconds;
    std::optional<Spread> trace_holder_changes;
    std::optional<Spread> trace_longest_run;
    std::optional<DistributionSummary> distribution; // every operation of every run pooled, with -H
    Histogram histogram;
    std::optional<double> run_variation; // coefficient of variation of the per-run figure (p50, else average)

    bool operator==(const ProgramAggregate&) const = default;
};

// The short first run from which the operations per run were sized.
struct ProbeRun {
    int ops = 0;
    std::uint64_t smallest_span_cycles = 0; // of its measuring threads' totals

    bool operator==(const ProbeRun&) const = default;
};

struct ProgramReport {
    std::string name;
    std::string operation;
    std::string placement;         // "same", "spread" or "free"
    std::string cpus;              // the affinity mask it ran under, in taskset's list syntax
    bool bound_each_thread = false; // started with -a
    int ops_per_run = 0;
    std::string ops_chosen_by;     // "min_time" (from the probe), "ops" (--ops) or "workload" (the list programs' own)
    std::optional<ProbeRun> probe;
    std::vector<RunRecord> runs;
    ProgramAggregate aggregate;

    bool operator==(const ProgramReport&) const = default;
};

struct SuiteReport {
    std::string date; // when the run began, ISO 8601 with the offset from UTC
    MachineInfo machine;
    std::optional<int> priority; // the SCHED_FIFO priority asked for; none for the default policy
    std::vector<ProgramReport> programs;
    std::vector<std::string> warnings; // "warning: " lines on the machine, the placements and the spread of runs
    bool all_succeeded = false;

    bool operator==(const SuiteReport&) const = default;
};

// This machine and this build: host name, processor model, online cores, kernel, the cycle
// counter's rate, the version and the build type.
MachineInfo describe_machine();

// The local time now, as ISO 8601 with the offset from UTC: "2026-12-22T04:53:12+00:00".
std::string local_time_now();

// Judge one finished run of the given options from what it printed; fills results, trace,
// distribution and failure.
void judge_run(const BenchmarkProgram& program, const RunOptions& options, RunRecord& run);

// The mean of the averages of the run's result lines, in cycles; none without result lines.
std::optional<double> mean_average(const RunRecord& run);

// The figure of one successful run that its runs are compared by: the p50 of its distribution,
// else the mean of its result lines' averages, else its evaluation time; none without figures.
std::optional<double> run_figure(const RunRecord& run);

// The aggregates of a program's successful runs, nanoseconds from the counter's rate.
ProgramAggregate aggregate_runs(const std::vector<RunRecord>& runs, int ops_per_run, std::uint64_t cycles_per_second);

// How many of a program's runs failed.
int failed_runs(const ProgramReport& program);
