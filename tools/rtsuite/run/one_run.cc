/*
 * Starts a benchmark program once and turns what happened into a RunRecord. run_once settles the
 * options, builds the command line from them, starts the child, reads its scheduling once it has
 * gone to its exec, collects it by a deadline and then has the record judged. A pipe or child that
 * cannot be had comes back as a record with its failure set, not as an exception.
 */
#include "one_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "child_process.h"
#include "fifo_priority.h"
#include "run_judgement.h"
#include "stop_signals.h"

namespace {

using Clock = std::chrono::steady_clock;

// The flags of a run: each one asked for where the program takes it; a sizing run records neither
// a trace nor distributions.
RunOptions run_options(const BenchmarkProgram& program, const RunSettings& settings, const RunSetup& setup)
{
    // The values go in by position, so their order must match the members of RunOptions. Unlike
    // the flags, worst is passed on as the setup has it.
    return {setup.ops, !setup.sizing && settings.trace && program.has_trace,
            !setup.sizing && settings.distribution && program.measures_cycles,
            setup.bind_each_thread && program.measures_cycles, setup.worst};
}

// With 1000 operations, a trace and distributions, semlock gets "-n 1000 -v -H"; listst, which
// measures no cycles, gets just "1000".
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

} // namespace

// The copy keeps the processors, the binding and worst, so the sizing run differs only in its
// operations and in what it records.
RunSetup sizing_run(const RunSetup& setup, int ops)
{
    RunSetup sizing = setup;
    sizing.ops = ops;
    sizing.sizing = true;
    return sizing;
}

RunRecord run_once(const BenchmarkProgram& program, const SuiteSettings& settings, const RunSetup& setup)
{
    const RunOptions options = run_options(program, settings.run, setup);
    RunRecord record;
    record.command = program_command_line(program, settings.run.program_directory, options);
    // Converted to whole milliseconds, any smaller part cut off: 1.5 s becomes 1500.
    const auto time_limit = std::chrono::milliseconds(static_cast<long long>(settings.run.time_limit_seconds * 1000));
    const std::vector<char*> arguments = argument_vector(record.command);
    const cpu_set_t cpus = cpu_set_of(setup.cpus);
    int exec_pipe[2];
    // Close-on-exec lets the parent see the exec: a successful one closes the child's write end,
    // and the read end then comes to its end of file.
    if (pipe2(exec_pipe, O_CLOEXEC) != 0) {
        record.failure = std::string("cannot start: pipe2: ") + std::strerror(errno);
        return record;
    }
    Descriptor exec_done(exec_pipe[0]);
    Descriptor exec_done_in_child(exec_pipe[1]);
    StartedChild child;
    try {
        child = start_child(
            [&] {
                // Set in the child before the exec, since processor mask and priority carry over
                // into the program, which then has them from its first instruction.
                enter_run_scheduling(cpus, settings.priority);
                exec_program(arguments);
            },
            "");
    } catch (const std::runtime_error& error) {
        // A pipe or a fork the system refused fails this run only; the others may still be had.
        record.failure = std::string("cannot start: ") + error.what();
        return record;
    }
    record.pid = child.pid;
    // The parent gives up its own write end before reading; while it stayed open, the pipe could
    // not reach end of file.
    exec_done_in_child.reset();
    // Counted from the child's start, so time spent waiting for the exec comes out of the same
    // limit as the run itself.
    const Clock::time_point deadline = child.started_at + time_limit;
    record.scheduling = read_scheduling_after_exec(exec_done.get(), child.pid, deadline);
    // A stop signal that came while the child went to its exec kills it here, as the guard is set.
    const StoppableGroup stoppable(child.pid);
    const ChildRun ended = collect_child(child, deadline);
    record.exit_status = ended.exit_status;
    record.end_signal = ended.end_signal;
    record.timed_out = ended.timed_out;
    record.elapsed_seconds = std::chrono::duration<double>(ended.elapsed).count();
    record.out = ended.out;
    record.err = ended.err;
    // Comes last, once the exit status, the time-out and the output are in the record, and gets
    // the options the program was really started with.
    judge_run(program, options, record);
    return record;
}
