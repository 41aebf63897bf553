#include "catalogue.h"

#include "named_rows.h"

const std::vector<BenchmarkProgram>& benchmark_programs()
{
    // yieldtime's threads take turns on one processor; the others measure across processors. The
    // list programs' workload is their own thread structure, left to the scheduler.
    static const std::vector<BenchmarkProgram> programs = {
        // name, operation, measures cycles, trace, default ops, measuring threads, placement, records waits,
        // handover, what its average is of where not of one operation
        {"semlock", "semaphore take+release, 2 threads", true, true, 1000, 2, Placement::spread, false,
         Handover::other_threads},
        {"semnamed", "named semaphore take+release, 2 threads", true, true, 1000, 2, Placement::spread, false,
         Handover::other_threads},
        {"mutexlock", "mutex lock+unlock, 2 threads", true, true, 1000, 2, Placement::spread, false,
         Handover::other_threads},
        {"yieldtime", "one thread's sched_yield, which on one processor holds the other thread's turn", true, false,
         1000, 2, Placement::same, false, Handover::other_threads,
         "half of one thread's yield (its span ÷ yields ÷ 2)"},
        {"semring", "semaphore hand-off around a ring of 2 threads", true, true, 1000, 2, Placement::spread, false,
         Handover::ring_predecessor},
        {"sigpong", "signal between two processes", true, false, 1000, 2, Placement::spread, true,
         Handover::peer_process},
        {"listst", "list insert or search, 1 thread", false, false, 1000, 1, Placement::free, false, Handover::none},
        {"listmt", "list insert or search, 1 thread each", false, false, 1000, 1, Placement::free, false,
         Handover::none},
    };
    return programs;
}

const BenchmarkProgram* find_benchmark_program(std::string_view name)
{
    return find_named<BenchmarkProgram>(benchmark_programs(), name);
}

std::uint64_t recorded_operations(const BenchmarkProgram& program, int ops)
{
    const auto operations = static_cast<std::uint64_t>(ops);
    return program.records_waits ? operations - 1 : operations;
}

Placement placement_for(const BenchmarkProgram& program, std::optional<Placement> asked)
{
    return program.measures_cycles ? asked.value_or(program.default_placement) : Placement::free;
}

RunOptions run_options(const BenchmarkProgram& program, int ops, bool trace, bool distribution, bool bind_each_thread)
{
    return {ops, trace && program.has_trace, distribution && program.measures_cycles,
            bind_each_thread && program.measures_cycles};
}

std::vector<std::string> program_command_line(const BenchmarkProgram& program, const std::string& bin_dir,
                                              const RunOptions& options)
{
    std::vector<std::string> command = {bin_dir + "/" + std::string(program.name)};
    if (program.measures_cycles) {
        command.push_back("-n");
    }
    command.push_back(std::to_string(options.ops));
    for (const auto& [asked, flag] : {std::pair{options.trace, "-v"}, std::pair{options.distribution, "-H"},
                                      std::pair{options.bind_each_thread, "-a"}}) {
        if (asked) {
            command.push_back(flag);
        }
    }
    if (options.worst > 0) {
        command.insert(command.end(), {"-W", std::to_string(options.worst)});
    }
    return command;
}
