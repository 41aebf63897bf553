// The benchmark programs that the suite runner knows: what one operation is and how to run one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cpu_placement.h"

// Which threads hand over to a measured operation, so that their processors are watched too.
enum class Handover {
    none,             // not a cycle-measuring program
    other_threads,    // the other measuring threads (the lock programs, yieldtime)
    ring_predecessor, // the thread before it in the ring (semring)
    peer_process,     // the other process (sigpong, whose figures are half an exchange)
};

struct BenchmarkProgram {
    std::string_view name;
    std::string_view operation; // what one operation is, for the table
    // Prints a result line of cycles per measuring thread: takes -n, -H and -a, and its runs are
    // sized by time. Else it prints an evaluation time and takes its item count as its argument.
    bool measures_cycles;
    bool has_trace;        // takes -v and then prints a trace line
    int default_ops;       // operations per run, and the probe run's, when --ops is not given
    int measuring_threads; // threads (sigpong: processes) that measure, one processor each when spread
    Placement default_placement;
    bool records_waits; // its -H records each wait, one fewer than the operations (sigpong)
    Handover handover;
    // What its result lines' average is of, where that is not one operation (yieldtime's halved
    // figure); empty where it is the mean of the operations its distribution records.
    std::string_view average_operation = {};
};

// How many operations each measuring thread's distribution holds in a run of ops operations.
std::uint64_t recorded_operations(const BenchmarkProgram& program, int ops);

// Every benchmark program, in the order the suite runs them.
const std::vector<BenchmarkProgram>& benchmark_programs();

// The program of that name, or none.
const BenchmarkProgram* find_benchmark_program(std::string_view name);

// The placement the program runs with: the one asked for, else its own; the list programs always
// run free, as their threads are their workload.
Placement placement_for(const BenchmarkProgram& program, std::optional<Placement> asked);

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
