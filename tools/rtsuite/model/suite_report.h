// What a suite run found: every run's raw output and parsed figures, the aggregates per program
// and the machine they were measured on; with the settings it was asked for (run_settings.h) and,
// for an A/B session, the verdicts (verdicts.h), the whole of a run file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cause_kind.h"
#include "latency_distribution.h"
#include "machine_record.h"
#include "output_parse.h"
#include "run_settings.h"
#include "statistics.h"
#include "trace_summary.h"
#include "verdicts.h"

// How a record's histogram divides its values, and so how close its pooled percentiles are to the
// exact ones.
enum class HistogramLayout {
    log_linear,   // the programs' buckets (histogram_bucket): within 1/128, at or above the exact
    power_of_two, // of run files before version 7: estimated within a power-of-two bucket
};

// What chose a program's operations per run.
enum class RunLength {
    min_time,       // sized by time from the probe run
    ops,            // --ops
    workload,       // the list programs' own
    default_length, // the program's default, where the probe run failed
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
    HistogramLayout histogram_layout = HistogramLayout::log_linear;
    std::optional<SchedulingState> scheduling; // what the program ran under, read back after its exec
    std::string failure;                       // why the run does not count; empty when it succeeded
    std::optional<int> sequence;               // its place among the session's runs, from 1; none in files before it
    std::optional<int> pid;                    // the program's process; none in files before it
    // The shortest measuring thread's measured span in counter time (its result line's total);
    // none for the list programs and in files before it.
    std::optional<double> measured_seconds;
    std::optional<Side> side; // in an A/B session
    std::optional<int> pair;  // in an A/B session: the pair the run belongs to, from 1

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
    HistogramLayout histogram_layout = HistogramLayout::log_linear;
    std::optional<double> run_variation; // coefficient of variation of the per-run figure (p50, else average)

    bool operator==(const ProgramAggregate&) const = default;
};

// The short first run from which the operations per run were sized.
struct ProbeRun {
    int ops = 0;
    std::uint64_t smallest_span_cycles = 0; // of its measuring threads' totals
    double elapsed_seconds = 0;             // from fork to end; 0 in files before it

    bool operator==(const ProbeRun&) const = default;
};

// A run that sized the others (the probe, or ab's run of one operation) and failed: the runs went
// on at the program's default length, but the program did fail.
struct SizingFailure {
    std::string run;     // "probe run" or "run of 1 operation"
    std::string failure; // its reason, as a run's record gives it ("exit status 3")
    std::string err;     // the last lines of its standard error

    bool operator==(const SizingFailure&) const = default;
};

// A cause's part in one of the worst operations, as --explain found it.
struct ExplainedCause {
    CauseKind kind = CauseKind::preemption;
    std::string name;                  // the task's comm, the irq's, the softirq's or the IPI's name
    int number = -1;                   // pid, irq number, vector or softirq number; -1 for none
    int priority = -1;                 // a preempting task's kernel priority (99 − p for real-time p)
    std::optional<std::string> policy; // a preempting task's, asked after the run where it still lived
    std::uint64_t cycles = 0;          // of the operation's interval
    std::uint64_t occurrences = 0;     // separate interrupts, preemptions, wake-ups, migrations, faults

    bool operator==(const ExplainedCause&) const = default;
};

// A cause over a program's explained worst operations.
struct CauseOverOperations {
    CauseKind kind = CauseKind::preemption;
    std::string name;
    int number = -1;
    int priority = -1;
    std::optional<std::string> policy;
    std::uint64_t operations = 0;    // the operations it took part in
    std::uint64_t excess_cycles = 0; // the part of their excess over the p50 given to it
    double share = 0;                // of the explained operations' excess

    bool operator==(const CauseOverOperations&) const = default;
};

// One of a program's worst operations and what the trace of its run says of it.
struct ExplainedOperation {
    int run = 0;        // the run, from 1
    std::string thread; // its worst line's identity
    std::uint64_t cycles = 0;
    std::uint64_t start = 0; // counter reading
    int cpu = -1;
    std::uint64_t excess_cycles = 0;        // its interval's cycles above the program's p50
    std::optional<std::string> unexplained; // why the trace cannot explain it
    std::vector<ExplainedCause> causes;     // most cycles first
    std::uint64_t own_cycles = 0;           // the program's own threads ran
    std::uint64_t not_seen_cycles = 0;      // the trace shows nothing it waited for

    bool operator==(const ExplainedOperation&) const = default;
};

// What --explain found of a program's worst operations over its runs.
struct ProgramExplanation {
    int worst_asked = 0; // K
    TraceEventSet events = TraceEventSet::normal;
    std::uint64_t lost_events = 0;              // over its runs' traces
    double steal_percent = 0;                   // of its runs' processors' time while they were traced
    std::vector<ExplainedOperation> operations; // its K worst across its runs, longest first
    std::vector<CauseOverOperations> causes;    // over the explained ones, largest share first
    std::uint64_t operations_explained = 0;
    std::uint64_t excess_cycles = 0; // of the explained ones, above the p50
    std::uint64_t not_seen_cycles = 0;
    double not_seen_share = 0;

    bool operator==(const ProgramExplanation&) const = default;
};

struct ProgramReport {
    std::string name;
    std::optional<Side> side; // in an A/B session, whose runs these are
    std::string operation;    // what one operation is: what its distribution records, else its average's
    // What its result lines' average is of, where not of one operation (yieldtime's halved figure);
    // none where it is, and in files before it.
    std::optional<std::string> average_operation;
    std::optional<Placement> placement; // none in files before it was recorded
    std::string cpus;                   // the affinity mask it ran under, in taskset's list syntax
    bool bound_each_thread = false;     // started with -a
    int ops_per_run = 0;
    std::optional<RunLength> ops_chosen_by; // none in files before it was recorded
    std::optional<ProbeRun> probe;
    // The first run, when it fell short of --min-time at the probe's sizing: the runs were sized
    // again from it, and it was taken again at that length, so it does not count.
    std::optional<ProbeRun> resized_by;
    std::optional<SizingFailure> sizing_failure;
    std::vector<RunRecord> runs;
    ProgramAggregate aggregate;
    std::optional<ProgramExplanation> explanation; // with --explain, for a cycle-measuring program

    bool operator==(const ProgramReport&) const = default;
};

struct SuiteReport {
    std::string date;                      // when the run began, ISO 8601 with the offset from UTC
    std::vector<std::string> command_line; // rtsuite's arguments, its own path first; none in files before it
    std::optional<std::string> label;      // --label; none without it and in files before it
    MachineInfo machine;
    std::optional<RunSettings> settings; // none in files written before they were recorded
    std::optional<int> priority;         // the SCHED_FIFO priority asked for; none for the default policy
    std::vector<ProgramReport> programs;
    std::vector<std::string> warnings; // "warning: " lines on the machine, the placements and the spread of runs
    bool all_succeeded = false;
    std::optional<SessionSettings> session; // an A/B session's; none for `rtsuite run`
    std::vector<PairedVerdict> comparison;  // an A/B session's verdicts, per program

    bool operator==(const SuiteReport&) const = default;
};
