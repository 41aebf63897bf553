/*
 * Holds the fixed table of benchmark programs, finds an entry by name and turns an entry into the
 * argument list of one run. The table's order is the suite's run order. The output kind of an
 * entry also decides how its operation count is passed, so a new entry needs the kind that matches
 * its command line.
 */
#include "catalogue.h"

const std::vector<BenchmarkProgram>& benchmark_programs()
{
    // Built on the first call and then kept, so pointers from find_benchmark_program stay valid
    // between calls.
    static const std::vector<BenchmarkProgram> programs = {
        {"semlock", "semaphore take+release, 2 threads", OutputKind::result_lines, true, 1000},
        {"semnamed", "named semaphore take+release, 2 threads", OutputKind::result_lines, true, 1000},
        {"mutexlock", "mutex lock+unlock, 2 threads", OutputKind::result_lines, true, 1000},
        {"yieldtime", "sched_yield, 2 threads taking turns", OutputKind::result_lines, false, 1000},
        {"semring", "semaphore hand-off around a ring of 2 threads", OutputKind::result_lines, true, 1000},
        {"sigpong", "signal between two processes", OutputKind::result_lines, false, 1000},
        {"listst", "list insert or search, 1 thread", OutputKind::evaluation_time, false, 1000},
        {"listmt", "list insert or search, 1 thread each", OutputKind::evaluation_time, false, 1000},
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

std::vector<std::string> run_command(const BenchmarkProgram& program, const std::string& bin_dir, int ops, bool trace)
{
    // With ops 1000 and a trace, semlock gives "semlock -n 1000 -v" and listst gives "listst
    // 1000", each under bin_dir; a trace asked of a program without one is dropped silently.
    std::vector<std::string> command = {bin_dir + "/" + std::string(program.name)};
    if (program.output == OutputKind::evaluation_time) {
        command.push_back(std::to_string(ops));
    } else {
        command.push_back("-n");
        command.push_back(std::to_string(ops));
    }
    if (trace && program.has_trace) {
        command.push_back("-v");
    }
    return command;
}
