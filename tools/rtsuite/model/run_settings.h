// What a command asks a suite run, or an A/B session, for: the settings as they enter at the
// command line and as the run file records them, each choice held as its enumeration. Their names
// are value_names.h's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Which processors a cycle-measuring program's threads run on.
enum class Placement {
    same,   // every thread on one processor
    spread, // each measuring thread on a processor of its own (the programs' -a)
    free,   // the scheduler places the threads over the mask
};

// The order of a suite run's runs.
enum class RunOrder {
    interleaved, // round by round, each round's programs in a random order drawn from the seed
    sequential,  // each program's runs one after the other (files before it was recorded)
};

// A side of an A/B session.
enum class Side { base, new_side };

// The trace events --explain records.
enum class TraceEventSet {
    normal, // the switches, wake-ups, interrupts and IPIs ("default")
    full,   // adds sched_wakeup and the signal events
};

// How a suite run was made: each option of `rtsuite run` that decides it, as given or as its default
// resolved (the priority is the report's own). The command line writes these fields directly, so
// each default is here only.
struct RunSettings {
    int repeat = 5;                     // runs of each program
    std::optional<int> ops;             // -n (or the item count) of every program; else sized by min_time_seconds
    double min_time_seconds = 0.2;      // each measuring thread's measured span at least this, in counter time
    std::optional<Placement> placement; // for every cycle-measuring program; none: each one's own
    // The processors to choose from, ascending, all in this process's mask; as the command line
    // gives them, none for the whole mask, which the run's setup then fills in.
    std::vector<int> cpus;
    bool trace = false;              // -v for the programs that record a trace
    bool distribution = true;        // -H for the cycle-measuring programs
    double time_limit_seconds = 300; // per run; then its whole process group is killed
    std::string program_directory;   // where the programs were started from
    RunOrder order = RunOrder::interleaved;
    std::optional<std::uint64_t> seed; // of the interleaved order
    int explain = 0;                   // --explain: the worst operations explained per program; 0 for none
    TraceEventSet explain_events = TraceEventSet::normal; // --explain-events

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
    std::uint64_t seed = 0; // of the order within each pair
    SessionSide base;
    SessionSide new_side;
    std::optional<int> pairs;         // --pairs; none when it stopped at its looks
    std::vector<int> looks;           // the pair counts at which the verdicts were taken
    double verdict_confidence = 0.95; // of the interval a verdict is taken on, at every look
    double threshold_percent = 2;     // the smallest change that counts
    double budget_seconds = 60;       // of runs per program

    bool operator==(const SessionSettings&) const = default;
};
