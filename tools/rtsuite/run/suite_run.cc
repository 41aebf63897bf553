#include "suite_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "child_process.h"
#include "cpu_list.h"
#include "memory_fit.h"
#include "run_length.h"
#include "warning_lines.h"

namespace {

using Clock = std::chrono::steady_clock;

// Where the kernel's files lie for the machine check and the topology.
constexpr const char* system_root = "/";

// How every run of one program is started.
struct RunSetup {
    RunOptions options;
    cpu_set_t cpus;              // the affinity mask, set in the child before its exec
    std::optional<int> priority; // SCHED_FIFO, set in the child before its exec
};

cpu_set_t cpu_set_of(const std::vector<int>& cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) {
        CPU_SET(cpu, &set);
    }
    return set;
}

void show_progress(const BenchmarkProgram& program, const std::string& step, Clock::time_point suite_start)
{
    const double elapsed = std::chrono::duration<double>(Clock::now() - suite_start).count();
    std::fprintf(stderr, "\r\033[Krtsuite: %.*s %s, %.1f s elapsed", static_cast<int>(program.name.size()),
                 program.name.data(), step.c_str(), elapsed);
    std::fflush(stderr);
}

// In the child, before its exec: the placement and the priority; a step that fails ends the child
// with the step's name and status 126, which the run reports as its failure.
void enter_run_setup(const RunSetup& setup)
{
    if (sched_setaffinity(0, sizeof setup.cpus, &setup.cpus) != 0) {
        std::perror("set affinity");
        _exit(126);
    }
    if (setup.priority) {
        if (const int error = enter_fifo_priority(*setup.priority); error != 0) {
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

RunRecord run_once(const BenchmarkProgram& program, const RunSetup& setup, const SuiteSettings& settings)
{
    RunRecord record;
    record.command = run_command(program, settings.bin_dir, setup.options);
    const std::vector<char*> arguments = argument_vector(record.command);
    const auto time_limit = std::chrono::milliseconds(static_cast<long long>(settings.time_limit_seconds * 1000));
    int exec_pipe[2];
    if (pipe2(exec_pipe, O_CLOEXEC) != 0) {
        record.failure = std::string("cannot start: pipe2: ") + std::strerror(errno);
        return record;
    }
    Descriptor exec_done(exec_pipe[0]);
    Descriptor exec_done_in_child(exec_pipe[1]);
    StartedChild child = start_child(
        [&] {
            enter_run_setup(setup);
            exec_program(arguments);
        },
        "");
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

// The smallest total of a run's result lines: the shortest measured span of its threads.
std::uint64_t smallest_span(const RunRecord& run)
{
    std::uint64_t smallest = UINT64_MAX;
    for (const ResultLine& result : run.results) {
        smallest = std::min(smallest, result.total);
    }
    return run.results.empty() ? 0 : smallest;
}

// The operations per run: --ops, else for a cycle-measuring program sized by time from a probe
// run, else the program's own workload.
void choose_run_length(const BenchmarkProgram& program, RunSetup& setup, const SuiteSettings& settings,
                       std::uint64_t cycles_per_second, ProgramReport& report, Clock::time_point suite_start)
{
    if (settings.ops) {
        setup.options.ops = *settings.ops;
        report.ops_chosen_by = "ops";
    } else if (!measures_cycles(program)) {
        setup.options.ops = program.default_ops;
        report.ops_chosen_by = "workload";
    } else {
        if (settings.show_progress) {
            show_progress(program, "probe run", suite_start);
        }
        RunSetup probe_setup = setup;
        probe_setup.options.ops = program.default_ops;
        probe_setup.options.trace = false;
        probe_setup.options.distribution = false;
        const RunRecord probe = run_once(program, probe_setup, settings);
        if (probe.failure.empty()) {
            report.probe = ProbeRun{program.default_ops, smallest_span(probe)};
            setup.options.ops = ops_for_min_time(program.default_ops, report.probe->smallest_span_cycles,
                                                 settings.min_time_seconds, cycles_per_second,
                                                 program.measuring_threads, physical_memory_bytes());
            report.ops_chosen_by = "min_time";
        } else {
            // The runs that follow fail the same way and say why.
            setup.options.ops = program.default_ops;
            report.ops_chosen_by = "default";
        }
    }
    report.ops_per_run = setup.options.ops;
}

// What the program's per-run figure is (see run_figure).
std::string_view run_figure_name(const ProgramAggregate& aggregate)
{
    return aggregate.distribution ? "p50" : aggregate.cycles_per_op ? "average" : "evaluation time";
}

} // namespace

SuiteReport run_suite(const SuiteSettings& settings)
{
    SuiteReport report;
    report.date = local_time_now();
    report.machine = describe_machine();
    report.priority = settings.priority;
    report.all_succeeded = true;
    const MachineSnapshot start = read_machine_snapshot(system_root);
    const SmtSiblings siblings = read_smt_siblings(system_root, settings.cpus);
    std::vector<int> cpus_used;
    std::vector<std::string> placement_lines;
    std::vector<std::string> variation_lines;
    std::vector<std::string> scheduling_lines;
    const Clock::time_point suite_start = Clock::now();
    for (const BenchmarkProgram* program : settings.programs) {
        // The list programs' threads are their workload: the scheduler places them.
        const Placement placement =
            measures_cycles(*program) ? settings.placement.value_or(program->default_placement) : Placement::free;
        const CpuChoice choice = choose_cpus(placement, settings.cpus, siblings, program->measuring_threads);
        if (measures_cycles(*program)) {
            const auto lines = placement_warnings(program->name, choice, program->measuring_threads);
            placement_lines.insert(placement_lines.end(), lines.begin(), lines.end());
        }
        cpus_used.insert(cpus_used.end(), choice.cpus.begin(), choice.cpus.end());

        ProgramReport program_report;
        program_report.name = std::string(program->name);
        program_report.operation = std::string(program->operation);
        program_report.placement = std::string(placement_name(placement));
        program_report.cpus = format_cpu_list(choice.cpus);
        program_report.bound_each_thread = choice.bind_each_thread;
        RunSetup setup{{0, settings.trace, settings.distribution, choice.bind_each_thread}, cpu_set_of(choice.cpus),
                       settings.priority};
        choose_run_length(*program, setup, settings, report.machine.cycles_per_second, program_report, suite_start);
        for (int run = 1; run <= settings.repeat; ++run) {
            if (settings.show_progress) {
                show_progress(*program, "run " + std::to_string(run) + " of " + std::to_string(settings.repeat),
                              suite_start);
            }
            program_report.runs.push_back(run_once(*program, setup, settings));
        }
        program_report.aggregate =
            aggregate_runs(program_report.runs, program_report.ops_per_run, report.machine.cycles_per_second);
        if (const auto variation = program_report.aggregate.run_variation) {
            if (const auto line = run_variation_warning_line(program->name, run_figure_name(program_report.aggregate),
                                                             *variation)) {
                variation_lines.push_back(*line);
            }
        }
        if (settings.priority) {
            const auto lines = scheduling_warnings(program_report, *settings.priority);
            scheduling_lines.insert(scheduling_lines.end(), lines.begin(), lines.end());
        }
        report.all_succeeded = report.all_succeeded && failed_runs(program_report) == 0;
        report.programs.push_back(std::move(program_report));
    }
    if (settings.show_progress) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
    }
    std::sort(cpus_used.begin(), cpus_used.end());
    cpus_used.erase(std::unique(cpus_used.begin(), cpus_used.end()), cpus_used.end());
    const MachineCheck check = check_machine(start, read_machine_snapshot(system_root), read_cpuid_hypervisor(), cpus_used);
    std::vector<std::string> warnings = machine_warnings(check);
    warnings.insert(warnings.end(), placement_lines.begin(), placement_lines.end());
    warnings.insert(warnings.end(), variation_lines.begin(), variation_lines.end());
    warnings.insert(warnings.end(), scheduling_lines.begin(), scheduling_lines.end());
    report.warnings = std::move(warnings);
    report.machine.check = check;
    return report;
}
