#include "catalogue.h"

const std::vector<BenchmarkProgram>& benchmark_programs()
{
    // yieldtime's threads take turns on one processor; the others measure across processors. The
    // list programs' workload is their own thread structure, left to the scheduler.
    static const std::vector<BenchmarkProgram> programs = {
        // name, operation, output, trace, default ops, measuring threads, placement, records waits
        {"semlock", "semaphore take+release, 2 threads", OutputKind::result_lines, true, 1000, 2,
         Placement::spread, false},
        {"semnamed", "named semaphore take+release, 2 threads", OutputKind::result_lines, true, 1000, 2,
         Placement::spread, false},
        {"mutexlock", "mutex lock+unlock, 2 threads", OutputKind::result_lines, true, 1000, 2, Placement::spread,
         false},
        {"yieldtime", "sched_yield, 2 threads taking turns", OutputKind::result_lines, false, 1000, 2, Placement::same,
         false},
        {"semring", "semaphore hand-off around a ring of 2 threads", OutputKind::result_lines, true, 1000, 2,
         Placement::spread, false},
        {"sigpong", "signal between two processes", OutputKind::result_lines, false, 1000, 2, Placement::spread, true},
        {"listst", "list insert or search, 1 thread", OutputKind::evaluation_time, false, 1000, 1, Placement::free,
         false},
        {"listmt", "list insert or search, 1 thread each", OutputKind::evaluation_time, false, 1000, 1,
         Placement::free, false},
    };
    return programs;
}

const BenchmarkProgram* find_benchmark_program(std::string_view name)
{
    for (const BenchmarkProgram& program : benchmark_programs()) {
        if (program.name == name) {
            return &program;
        }
    }
    return nullptr;
}

bool measures_cycles(const BenchmarkProgram& program)
{
    return program.output == OutputKind::result_lines;
}

std::uint64_t recorded_operations(const BenchmarkProgram& program, int ops)
{
    const auto operations = static_cast<std::uint64_t>(ops);
    return program.records_waits ? operations - 1 : operations;
}

std::vector<std::string> run_command(const BenchmarkProgram& program, const std::string& bin_dir, const RunOptions& options)
{
    std::vector<std::string> command = {bin_dir + "/" + std::string(program.name)};
    if (measures_cycles(program)) {
        command.push_back("-n");
    }
    command.push_back(std::to_string(options.ops));
    if (options.trace && program.has_trace) {
        command.push_back("-v");
    }
    if (options.distribution && measures_cycles(program)) {
        command.push_back("-H");
    }
    if (options.bind_each_thread && measures_cycles(program)) {
        command.push_back("-a");
    }
    return command;
}
