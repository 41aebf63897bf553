#include "one_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "child_process.h"
#include "distribution_merge.h"
#include "fifo_priority.h"
#include "stop_signals.h"

namespace {

using Clock = std::chrono::steady_clock;

cpu_set_t cpu_set_of(const std::vector<int>& cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) {
        CPU_SET(cpu, &set);
    }
    return set;
}

// In the child, before its exec: the placement and the priority; a step that fails ends the child
// with the step's name and status 126, which the run reports as its failure.
void enter_run_setup(const cpu_set_t& cpus, std::optional<int> priority)
{
    if (sched_setaffinity(0, sizeof cpus, &cpus) != 0) {
        std::perror("set affinity");
        _exit(126);
    }
    if (priority) {
        if (const int error = enter_fifo_priority(*priority); error != 0) {
            errno = error;
            std::perror("set priority");
            _exit(126);
        }
    }
}

// Wait until the child has replaced itself with the program (or ended): the exec closes its end.
void wait_for_exec(const Descriptor& exec_done, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{exec_done.get(), POLLIN, 0};
        if (left.count() <= 0 || (poll(&ready, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)) {
            return;
        }
        char ignored;
        const ssize_t got = read(exec_done.get(), &ignored, 1);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
            return;
        }
    }
}

// Why the run's distributions do not answer its result lines, or "": one for each identity, of the
// operations its thread recorded.
std::string check_distributions(const BenchmarkProgram& program, const RunOptions& options, const ParsedOutput& parsed)
{
    const std::uint64_t expected = recorded_operations(program, options.ops);
    for (const ResultLine& result : parsed.results) {
        const auto count = std::count_if(parsed.distributions.begin(), parsed.distributions.end(),
                                         [&](const ParsedDistribution& d) { return d.identity == result.identity; });
        if (count != 1) {
            return std::to_string(count) + " distributions for " + result.identity;
        }
    }
    if (parsed.distributions.size() != parsed.results.size()) {
        return "a distribution without a result line";
    }
    for (const ParsedDistribution& distribution : parsed.distributions) {
        if (distribution.distribution.summary.count != expected) {
            return "the distribution of " + distribution.identity + " holds " +
                   std::to_string(distribution.distribution.summary.count) + " operations, not " +
                   std::to_string(expected);
        }
    }
    return "";
}

std::string describe_failure(const BenchmarkProgram& program, const RunOptions& options, const RunRecord& run,
                             const ParsedOutput& parsed)
{
    if (run.timed_out) {
        return "no answer within the time limit";
    }
    if (run.end_signal != 0) {
        return "ended by signal " + std::to_string(run.end_signal);
    }
    if (run.exit_status != 0) {
        return "exit status " + std::to_string(run.exit_status);
    }
    if (!parsed.unrecognised.empty()) {
        return "unexpected output: " + parsed.unrecognised.front();
    }
    if (program.measures_cycles && parsed.results.empty()) {
        return "no result line";
    }
    if (!program.measures_cycles && !parsed.evaluation_seconds) {
        return "no evaluation time";
    }
    if (options.trace && !parsed.trace) {
        return "no trace line";
    }
    if (options.distribution) {
        return check_distributions(program, options, parsed);
    }
    if (!parsed.distributions.empty()) {
        return "distributions it was not asked for";
    }
    return "";
}

} // namespace

RunRecord run_once(const BenchmarkProgram& program, const RunSetup& setup)
{
    RunRecord record;
    record.command = program_command_line(program, setup.bin_dir, setup.options);
    const std::vector<char*> arguments = argument_vector(record.command);
    const cpu_set_t cpus = cpu_set_of(setup.cpus);
    const auto time_limit = std::chrono::milliseconds(static_cast<long long>(setup.time_limit_seconds * 1000));
    int exec_pipe[2];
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
                enter_run_setup(cpus, setup.priority);
                exec_program(arguments);
            },
            "");
    } catch (const std::runtime_error& error) {
        // A pipe or a fork the system refused fails this run only; the others may still be had.
        record.failure = std::string("cannot start: ") + error.what();
        return record;
    }
    const StoppableGroup stoppable(child.pid);
    record.pid = child.pid;
    exec_done_in_child.reset();
    const Clock::time_point deadline = child.started_at + time_limit;
    wait_for_exec(exec_done, deadline);
    record.scheduling = read_scheduling(child.pid);
    const ChildRun ended = collect_child(child, deadline);
    record.exit_status = ended.exit_status;
    record.end_signal = ended.end_signal;
    record.timed_out = ended.timed_out;
    record.elapsed_seconds = std::chrono::duration<double>(ended.elapsed).count();
    record.out = ended.out;
    record.err = ended.err;
    judge_run(program, setup.options, record);
    return record;
}

void judge_run(const BenchmarkProgram& program, const RunOptions& options, RunRecord& run)
{
    const ParsedOutput parsed = parse_output(run.out, options.trace);
    run.results = parsed.results;
    run.evaluation_seconds = parsed.evaluation_seconds;
    if (parsed.trace) {
        run.trace = summarise_trace(*parsed.trace);
    }
    std::vector<LatencyDistribution> series;
    for (const ParsedDistribution& distribution : parsed.distributions) {
        series.push_back(distribution.distribution);
    }
    if (const auto merged = pooled_distribution(series)) {
        run.distribution = merged->summary;
        run.histogram = merged->histogram;
    }
    run.failure = describe_failure(program, options, run, parsed);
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
