// The benchmark programs that the suite runner knows: what one operation is and how to run one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// How a program reports its figures.
enum class OutputKind {
    result_lines,    // one cycle result line per measuring thread or process
    evaluation_time, // "evaluation time: " seconds " sec."
};

struct BenchmarkProgram {
    std::string_view name;
    std::string_view operation; // what one operation is, for the table
    OutputKind output;
    bool has_trace;  // takes -v and then prints a trace line
    int default_ops; // operations per run when --ops is not given, always passed to the program
};

// Every benchmark program, in the order the suite runs them.
const std::vector<BenchmarkProgram>& benchmark_programs();

// The program of that name, or none.
const BenchmarkProgram* find_benchmark_program(std::string_view name);

// The command line of one run: -n ops (or the item count for the list programs), -v with a trace.
std::vector<std::string> run_command(const BenchmarkProgram& program, const std::string& bin_dir, int ops, bool trace);
