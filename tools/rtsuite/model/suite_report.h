// What a suite run found: every run's raw output and parsed figures, the aggregates per program
// and the machine they were measured on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "latency_distribution.h"
#include "output_parse.h"
#include "statistics.h"
#include "trace_summary.h"

// What the machine check found before and after a suite run on cpus_used.
struct MachineCheck {
    bool hypervisor = false;
    std::string hypervisor_name; // sysfs's type, else CPUID's signature; "" when unnamed
    std::vector<int> cpus_used;  // ascending
    int processors_online = 0;
    double steal_percent = 0; // of the used processors' time between the snapshots
    std::string clocksource_at_start;
    std::string clocksource_at_end;
    std::optional<bool> constant_tsc; // none where the processor has no such flag
    std::optional<bool> nonstop_tsc;
    std::vector<std::string> frequency_governors; // distinct ones of the used processors; none without cpufreq
    double load_average_1min_at_start = 0;
    double load_average_1min_at_end = 0;
    std::vector<int> smt_siblings_not_used; // siblings of used processors that the run did not use
    int busiest_sibling = -1;               // the busiest of those during the run; -1 for none
    double busiest_sibling_busy_percent = 0;
    bool preempt_rt = false;
    std::vector<int> isolated_cpus;
    std::string kernel_command_line;

    bool operator==(const MachineCheck&) const = default;
};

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

// A process's scheduling policy and static priority.
struct SchedulingState {
    std::string policy; // "SCHED_FIFO", "SCHED_RR", "SCHED_OTHER", "SCHED_BATCH", "SCHED_IDLE", "SCHED_DEADLINE"
    int priority = 0;   // 0 outside the real-time policies

    bool operator==(const SchedulingState&) const = default;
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
    std::optional<SchedulingState> scheduling;       // what the program ran under, read back after its exec
    std::string failure;                             // why the run does not count; empty when it succeeded
    std::optional<int> sequence; // its place among the session's runs, from 1; none in files before it
    std::optional<std::string> side; // in an A/B session: "base" or "new"
    std::optional<int> pair;         // in an A/B session: the pair the run belongs to, from 1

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
    std::optional<std::string> side; // in an A/B session: "base" or "new", whose runs these are
    std::string operation;
    std::string placement;          // "same", "spread" or "free"
    std::string cpus;               // the affinity mask it ran under, in taskset's list syntax
    bool bound_each_thread = false; // started with -a
    int ops_per_run = 0;
    std::string ops_chosen_by; // "min_time" (from the probe), "ops" (--ops) or "workload" (the list programs' own)
    std::optional<ProbeRun> probe;
    std::vector<RunRecord> runs;
    ProgramAggregate aggregate;

    bool operator==(const ProgramReport&) const = default;
};

// How a suite run was made: each option of `rtsuite run` that decides it, as given or as its default
// resolved (the priority is the report's own). The command line writes these fields directly, so
// each default is here only.
struct RunSettings {
    int repeat = 5;                       // runs of each program
    std::optional<int> ops;               // -n (or the item count) of every program; else sized by min_time_seconds
    double min_time_seconds = 0.2;        // each measuring thread's measured span at least this, in counter time
    std::optional<std::string> placement; // for every cycle-measuring program; none: each one's own
    std::vector<int> cpus;                // the processors to choose from, ascending, all in this process's mask
    bool trace = false;                   // -v for the programs that record a trace
    bool distribution = true;             // -H for the cycle-measuring programs
    double time_limit_seconds = 300;      // per run; then its whole process group is killed
    std::string program_directory;        // where the programs were started from
    // "interleaved": round by round, each round's programs in a random order drawn from seed;
    // "sequential": each program's runs one after the other (files before it was recorded).
    std::string order = "interleaved";
    std::optional<std::uint64_t> seed; // of the interleaved order

    bool operator==(const RunSettings&) const = default;
};

// One side of an A/B session: the `rtsuite run` options it was given and what they settled to.
struct SessionSide {
    std::string options; // as given in quotes, before the options that hold for both sides
    RunSettings settings;
    std::optional<int> priority;

    bool operator==(const SessionSide&) const = default;
};

// How an A/B session was made: the order of its pairs, its sides and when it stopped.
struct SessionSettings {
    std::uint64_t seed = 0;             // of the order within each pair
    SessionSide base;
    SessionSide candidate;              // the "new" side
    std::optional<int> pairs;           // --pairs; none when it stopped at its looks
    std::vector<int> looks;             // the pair counts at which the verdicts were taken
    double verdict_confidence = 0.95;   // of the interval a verdict is taken on, at every look
    double threshold_percent = 2;       // the smallest change that counts
    double budget_seconds = 60;         // of runs per program

    bool operator==(const SessionSettings&) const = default;
};

// A relative change's interval, as fractions: 0.05 is 5 % more.
struct ChangeInterval {
    double low = 0;
    double high = 0;

    bool operator==(const ChangeInterval&) const = default;
};

// One program's verdict in an A/B session, from the paired log ratios of its runs.
struct PairedVerdict {
    std::string name;
    std::string figure;  // the per-run figure: "p50 cycles", "average cycles" or "evaluation seconds"
    int pairs = 0;       // of counted runs on both sides
    double base_median = 0;
    double new_median = 0;
    double change = 0;       // exp(Hodges-Lehmann estimate of log(new / base)) - 1
    ChangeInterval interval; // 95 %
    std::string verdict;     // "faster", "slower", "same" or "inconclusive", at the session's verdict confidence
    std::optional<int> pairs_to_settle;      // for an inconclusive one, the pairs that would likely settle it
    std::optional<double> p99_change;        // the same for the runs' p99, where every run records it
    std::optional<ChangeInterval> p99_interval;

    bool operator==(const PairedVerdict&) const = default;
};

struct SuiteReport {
    std::string date; // when the run began, ISO 8601 with the offset from UTC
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
