// The benchmark programs that the suite runner knows: what one operation is, what a run of one
// takes, and how its measured operation passes between its threads.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cpu_placement.h"

// A measuring thread as a worst line's identity names it.
struct MeasuringThread {
    int place = -1;             // among the measuring threads: under -a the k-th is bound to cpus[k mod size]
    std::optional<int> task;    // its task's id; none: the task the trace shows on its processor at the end
    std::vector<int> processes; // the program's processes; empty: the run's own
};

// How a program's measured operation passes between its threads, for matching it to a trace.
struct HandOff {
    // The measuring thread of a worst line's identity, in the run of process pid.
    MeasuringThread (*thread_of)(const std::string& identity, int pid);
    // The places of the threads that hand over to the one at place, of threads.
    std::vector<int> (*handing_over)(int place, int threads);
    // An operation's interval over its figure: 2 where the figure is half an exchange (sigpong).
    std::uint64_t interval_per_figure = 1;
};

struct BenchmarkProgram {
    std::string_view name;
    std::string_view operation; // what one operation is, for the table
    // Prints a result line of cycles per measuring thread: takes -n, -H and -a, and its runs are
    // sized by time. Else it prints an evaluation time and takes its item count as its argument.
    bool measures_cycles = false;
    bool has_trace = false;    // takes -v and then prints a trace line
    int default_ops = 1000;    // operations per run, and the probe run's, when --ops is not given
    int measuring_threads = 1; // threads (sigpong: processes) that measure, one processor each when spread
    Placement default_placement = Placement::free;
    bool records_waits = false;                     // its -H records each wait, one fewer than the operations (sigpong)
    std::optional<HandOff> hand_off = std::nullopt; // a cycle-measuring program's
    // What its result lines' average is of, where that is not one operation (yieldtime's halved
    // figure); empty where it is the mean of the operations its distribution records.
    std::string_view average_operation = {};
    // Runs sized by time last at least this, whatever --min-time asks: shorter ones of it do not
    // repeat from one run to the next.
    double shortest_run_seconds = 0;
};

// How many operations each measuring thread's distribution holds in a run of ops operations.
std::uint64_t recorded_operations(const BenchmarkProgram& program, int ops);

// Every benchmark program, in the order the suite runs them.
std::span<const BenchmarkProgram> benchmark_programs();

// The program of that name, or none.
const BenchmarkProgram* find_benchmark_program(std::string_view name);

// The placement the program runs with: the one asked for, else its own; the list programs always
// run free, as their threads are their workload.
Placement placement_for(const BenchmarkProgram& program, std::optional<Placement> asked);
