// Matching measured operations to what a trace shows inside their intervals, and reducing that to
// causes with their share of each operation. Every cycle of an operation's interval is given to one
// thing at most: a cause, the program's own work, or nothing the trace shows.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cause_kind.h"
#include "trace_activity.h"
#include "trace_text.h"

// One operation of a program, as its worst line and the run tell it.
struct Operation {
    std::optional<int> thread;  // its thread's id; else the task the trace shows on cpu at its end
    std::vector<int> processes; // the program's processes: its own and, for sigpong, the peer's
    std::uint64_t start = 0;    // counter readings: the interval is [start, end)
    std::uint64_t end = 0;
    int cpu = -1;                   // the processor it ended on
    std::vector<int> handover_cpus; // the processors of the threads that hand over to it
};

// What the caller knows of a trace beyond its text.
struct TraceCoverage {
    std::uint64_t begin = 0;        // since this reading every traced processor was traced
    std::uint64_t end = UINT64_MAX; // until this one
    std::set<int> cpus;             // the processors traced; empty for all
    std::set<int> overrun_cpus;     // processors whose buffer overwrote its oldest events
};

// A cause, named as the summary groups it.
struct Cause {
    CauseKind kind = CauseKind::preemption;
    std::string name;  // the task's comm, the irq's name, the softirq's action, the IPI's or the timer function's
    int number = -1;   // the task's pid, the irq number, the vector or the softirq number; -1 for none
    int priority = -1; // a preempting task's kernel priority

    auto operator<=>(const Cause&) const = default;
};

// A cause's part in one operation.
struct CauseShare {
    Cause cause;
    std::uint64_t cycles = 0;      // of the interval, given to no other cause
    std::uint64_t occurrences = 0; // separate interrupts, preemptions, wake-ups, migrations, faults
    // A wake-up: the processor of the waking and the one the thread ran on, and the cycles from
    // the waking until it ran; a migration: the processors it left and reached.
    int from_cpu = -1;
    int to_cpu = -1;
    std::optional<std::uint64_t> delay;

    bool operator==(const CauseShare&) const = default;
};

// What the trace says of one operation.
struct OperationExplanation {
    std::optional<std::string> unexplained; // why the trace cannot explain it; then nothing else is said
    int thread = -1;                        // its thread, as the trace shows it
    std::vector<CauseShare> causes;         // most cycles first
    std::uint64_t own_cycles = 0;           // the program's own threads ran and nothing else was seen
    std::uint64_t unseen_cycles = 0;        // the rest: the trace shows nothing the operation waited for
    std::vector<std::size_t> events;        // the events inside the interval on the processors it involves
};

// Explain each operation from the trace: the causes' cycles, the own and the unseen cycles add up to
// end − start. An operation is left unexplained where the trace cannot hold all of it: a processor
// it involves not traced, its interval outside the coverage, a processor's buffer beginning after
// its start, or lost events of a processor during it.
std::vector<OperationExplanation> explain_operations(const TraceText& trace, const TraceActivity& activity,
                                                     const TraceCoverage& coverage,
                                                     const std::vector<Operation>& operations);
