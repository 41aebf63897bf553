// The benchmark programs that the suite runner knows: what one operation is and how to run one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cpu_placement.h"

// How a program reports its figures.
enum class OutputKind {
    result_lines,    // one cycle result line per measuring thread or process
    evaluation_time, // "evaluation time: " seconds " sec."
};

struct BenchmarkProgram {
    std::string_view name;
    std::string_view operation; // what one operation is, for the table
    OutputKind output;          // result lines: cycle-measuring, with -a and run length by time
    bool has_trace;             // takes -v and then prints a trace line
    int default_ops;            // operations per run, and the probe run's, when --ops is not given
    int measuring_threads;      // threads (sigpong: processes) that measure, one processor each when spread
    Placement default_placement;
    bool records_waits;         // its -H records each wait, one fewer than the operations (sigpong)
};

// Whether the program measures cycles per operation (and so takes -a and -H and is sized by time).
bool measures_cycles(const BenchmarkProgram& program);

// How many operations each measuring thread's distribution holds in a run of ops operations.
std::uint64_t recorded_operations(const BenchmarkProgram& program, int ops);

// Every benchmark program, in the order the suite runs them.
const std::vector<BenchmarkProgram>& benchmark_programs();

// The program of that name, or none.
const BenchmarkProgram* find_benchmark_program(std::string_view name);

// How one run is started, beyond the program's own defaults.
struct RunOptions {
    int ops = 0;                   // -n, or the list programs' item count
    bool trace = false;            // -v where the program records a trace
    bool distribution = false;     // -H where the program measures cycles
    bool bind_each_thread = false; // -a where the program measures cycles
};

// The command line of one run.
std::vector<std::string> run_command(const BenchmarkProgram& program, const std::string& bin_dir, const RunOptions& options);
