#include "suite_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "aggregate.h"
#include "cpu_list.h"
#include "machine_check.h"
#include "machine_description.h"
#include "memory_fit.h"
#include "one_run.h"
#include "run_length.h"
#include "stop_signals.h"
#include "warning_lines.h"

namespace {

using Clock = std::chrono::steady_clock;

// Where the kernel's files lie for the machine check and the topology.
constexpr const char* system_root = "/";

// The progress line on standard error, when it is shown: which program, which run, the time since
// the suite began; cleared at the end, a stop's included.
class ProgressLine {
public:
    explicit ProgressLine(bool shown) : shown_(shown), start_(Clock::now()) {}
    ~ProgressLine()
    {
        if (shown_) {
            std::fprintf(stderr, "\r\033[K");
            std::fflush(stderr);
        }
    }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void show(const BenchmarkProgram& program, const std::string& step) const
    {
        if (!shown_) {
            return;
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
        std::fprintf(stderr, "\r\033[Krtsuite: %.*s %s, %.1f s elapsed", static_cast<int>(program.name.size()),
                     program.name.data(), step.c_str(), elapsed);
        std::fflush(stderr);
    }

private:
    bool shown_;
    Clock::time_point start_;
};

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
                       std::uint64_t cycles_per_second, ProgramReport& report, const ProgressLine& progress)
{
    if (settings.run.ops) {
        setup.options.ops = *settings.run.ops;
        report.ops_chosen_by = "ops";
    } else if (!program.measures_cycles) {
        setup.options.ops = program.default_ops;
        report.ops_chosen_by = "workload";
    } else {
        progress.show(program, "probe run");
        RunSetup probe_setup = setup;
        probe_setup.options.ops = program.default_ops;
        probe_setup.options.trace = false;
        probe_setup.options.distribution = false;
        const RunRecord probe = run_once(program, probe_setup);
        stop_if_asked();
        if (probe.failure.empty()) {
            report.probe = ProbeRun{program.default_ops, smallest_span(probe)};
            setup.options.ops =
                ops_for_min_time(program.default_ops, report.probe->smallest_span_cycles, settings.run.min_time_seconds,
                                 cycles_per_second, program.measuring_threads, physical_memory_bytes());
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

// One run of the program, traced and its worst operations explained where --explain asks for it.
RunRecord run_program_once(const BenchmarkProgram& program, const RunSetup& setup, int run,
                           const SuiteSettings& settings)
{
    return settings.explainer && program.measures_cycles ? settings.explainer->run(program, setup, run)
                                                         : run_once(program, setup);
}

} // namespace

SuiteReport run_suite(const SuiteSettings& settings)
{
    SuiteReport report;
    report.date = local_time_now();
    report.machine = describe_machine();
    report.settings = settings.run;
    report.priority = settings.priority;
    report.all_succeeded = true;
    const MachineSnapshot start = read_machine_snapshot(system_root);
    const SmtSiblings siblings = read_smt_siblings(system_root, settings.run.cpus);
    std::vector<int> cpus_used;
    std::vector<std::string> placement_lines;
    std::vector<std::string> variation_lines;
    std::vector<std::string> scheduling_lines;
    const ProgressLine progress(settings.show_progress);
    const std::optional<Placement> placement_asked =
        settings.run.placement ? placement_from_name(*settings.run.placement) : std::nullopt;
    int sequence = 0;
    for (const BenchmarkProgram* program : settings.programs) {
        const Placement placement = placement_for(*program, placement_asked);
        const CpuChoice choice = choose_cpus(placement, settings.run.cpus, siblings, program->measuring_threads);
        if (program->measures_cycles) {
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
        RunSetup setup{run_options(*program, 0, settings.run.trace, settings.run.distribution, choice.bind_each_thread),
                       choice.cpus, settings.priority, settings.run.program_directory, settings.run.time_limit_seconds};
        choose_run_length(*program, setup, settings, report.machine.cycles_per_second, program_report, progress);
        for (int run = 1; run <= settings.run.repeat; ++run) {
            progress.show(*program, "run " + std::to_string(run) + " of " + std::to_string(settings.run.repeat));
            program_report.runs.push_back(run_program_once(*program, setup, run, settings));
            program_report.runs.back().sequence = ++sequence;
            stop_if_asked();
        }
        program_report.aggregate =
            aggregate_runs(program_report.runs, program_report.ops_per_run, report.machine.cycles_per_second);
        if (settings.explainer && program->measures_cycles) {
            program_report.explanation = settings.explainer->finish(*program, program_report.aggregate);
        }
        if (const auto variation = program_report.aggregate.run_variation) {
            if (const auto line =
                    run_variation_warning_line(program->name, run_figure_name(program_report.aggregate), *variation)) {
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
    std::sort(cpus_used.begin(), cpus_used.end());
    cpus_used.erase(std::unique(cpus_used.begin(), cpus_used.end()), cpus_used.end());
    const MachineCheck check =
        check_machine(start, read_machine_snapshot(system_root), read_cpuid_hypervisor(), cpus_used);
    std::vector<std::string> warnings = machine_warnings(check);
    warnings.insert(warnings.end(), placement_lines.begin(), placement_lines.end());
    warnings.insert(warnings.end(), variation_lines.begin(), variation_lines.end());
    warnings.insert(warnings.end(), scheduling_lines.begin(), scheduling_lines.end());
    report.warnings = std::move(warnings);
    report.machine.check = check;
    return report;
}
