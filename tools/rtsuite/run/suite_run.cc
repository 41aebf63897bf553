#include "suite_run.h"

#include <algorithm>

#include "aggregate.h"
#include "cpu_list.h"
#include "err_tail.h"
#include "machine_check.h"
#include "machine_description.h"
#include "memory_fit.h"
#include "run_length.h"
#include "run_order.h"
#include "stop_signals.h"
#include "value_names.h"
#include "warning_lines.h"

namespace {

// Where the kernel's files lie for the machine check and the topology.
constexpr const char* system_root = "/";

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
                       std::uint64_t cycles_per_second, ProgramReport& report, const ProgressLine& progress,
                       Progress where)
{
    if (settings.run.ops) {
        setup.options.ops = *settings.run.ops;
        report.ops_chosen_by = RunLength::ops;
    } else if (!program.measures_cycles) {
        setup.options.ops = program.default_ops;
        report.ops_chosen_by = RunLength::workload;
    } else {
        where.step = "probe run";
        progress.show(where);
        const RunRecord probe = run_once(program, probe_setup(setup, program.default_ops));
        stop_if_asked();
        if (probe.failure.empty()) {
            report.probe = ProbeRun{program.default_ops, smallest_span(probe), probe.elapsed_seconds};
            setup.options.ops =
                ops_for_min_time(program.default_ops, report.probe->smallest_span_cycles,
                                 min_time_for(program, settings.run.min_time_seconds), cycles_per_second,
                                 program.measuring_threads, physical_memory_bytes());
            report.ops_chosen_by = RunLength::min_time;
        } else {
            // The runs go on at the default length, and fail the same way or say how the probe was
            // different, but the program has failed all the same.
            setup.options.ops = program.default_ops;
            report.ops_chosen_by = RunLength::default_length;
            report.sizing_failure = SizingFailure{"probe run", probe.failure, err_tail(probe.err)};
        }
    }
    report.ops_per_run = setup.options.ops;
}

// What the program's per-run figure is (see run_figure), in a warning's words.
std::string_view run_figure_name(const ProgramAggregate& aggregate)
{
    const FigureKind kind = aggregate.distribution    ? FigureKind::p50_cycles
                            : aggregate.cycles_per_op ? FigureKind::average_cycles
                                                      : FigureKind::evaluation_seconds;
    return names_of_figure(kind).words;
}

} // namespace

RunSetup probe_setup(const RunSetup& setup, int ops)
{
    RunSetup probe = setup;
    probe.options.ops = ops;
    probe.options.trace = false;
    probe.options.distribution = false;
    return probe;
}

SuiteSession begin_session()
{
    SuiteSession session;
    session.report.date = local_time_now();
    session.report.machine = describe_machine();
    session.report.all_succeeded = true;
    session.start = read_machine_snapshot(system_root);
    return session;
}

ProgramPlan plan_program(const BenchmarkProgram& program, const SuiteSettings& settings, SuiteSession& session,
                         const ProgressLine& progress, const Progress& where)
{
    const Placement placement = placement_for(program, settings.run.placement);
    const SmtSiblings siblings = read_smt_siblings(system_root, settings.run.cpus);
    const CpuChoice choice = choose_cpus(placement, settings.run.cpus, siblings, program.measuring_threads);
    if (program.measures_cycles) {
        session.placements.push_back({std::string(program.name), choice, program.measuring_threads});
    }
    session.cpus_used.insert(session.cpus_used.end(), choice.cpus.begin(), choice.cpus.end());

    ProgramPlan plan;
    plan.program = &program;
    plan.report.name = std::string(program.name);
    plan.report.operation = std::string(program.operation);
    if (!program.average_operation.empty()) {
        plan.report.average_operation = std::string(program.average_operation);
    }
    plan.report.placement = placement;
    plan.report.cpus = format_cpu_list(choice.cpus);
    plan.report.bound_each_thread = choice.bind_each_thread;
    plan.setup = {run_options(program, 0, settings.run.trace, settings.run.distribution, choice.bind_each_thread),
                  choice.cpus, settings.priority, settings.run.program_directory, settings.run.time_limit_seconds};
    choose_run_length(program, plan.setup, settings, session.report.machine.cycles_per_second, plan.report, progress,
                      where);
    plan.min_time_seconds =
        plan.report.ops_chosen_by == RunLength::min_time ? min_time_for(program, settings.run.min_time_seconds) : 0;
    plan.explainer = program.measures_cycles ? settings.explainer : nullptr;
    return plan;
}

void take_run(ProgramPlan& plan, SuiteSession& session)
{
    const int run = static_cast<int>(plan.report.runs.size()) + 1;
    RunRecord taken =
        plan.explainer ? plan.explainer->run(*plan.program, plan.setup, run) : run_once(*plan.program, plan.setup);
    // A run that a stop signal ended says nothing of the program: it is not recorded.
    stop_if_asked();
    plan.report.runs.push_back(std::move(taken));
    RunRecord& record = plan.report.runs.back();
    record.sequence = ++session.runs_taken;
    const std::uint64_t cycles_per_second = session.report.machine.cycles_per_second;
    if (plan.program->measures_cycles && !record.results.empty() && cycles_per_second > 0) {
        record.measured_seconds = static_cast<double>(smallest_span(record)) / static_cast<double>(cycles_per_second);
    }
    // A traced run's worst operations are kept by the explainer, so it is never taken back.
    const bool first_counted = run == 1 && record.failure.empty() && !plan.report.resized_by;
    if (!first_counted || plan.explainer || plan.min_time_seconds == 0 || !record.measured_seconds ||
        *record.measured_seconds >= plan.min_time_seconds || plan.setup.options.ops >= largest_sized_ops) {
        return;
    }
    const int resized = ops_for_min_time(plan.setup.options.ops, smallest_span(record), plan.min_time_seconds,
                                         cycles_per_second, plan.program->measuring_threads, physical_memory_bytes());
    if (resized <= plan.setup.options.ops) {
        return;
    }
    take_first_run_again(plan, resized, session);
}

void take_first_run_again(ProgramPlan& plan, int ops, SuiteSession& session)
{
    const RunRecord& first = plan.report.runs.back();
    plan.report.resized_by = ProbeRun{plan.setup.options.ops, smallest_span(first), first.elapsed_seconds};
    plan.setup.options.ops = ops;
    plan.report.ops_per_run = ops;
    plan.report.runs.pop_back();
    --session.runs_taken;
    take_run(plan, session);
}

ProgramReport close_program(ProgramPlan plan, const std::optional<int>& priority, SuiteSession& session)
{
    ProgramReport& report = plan.report;
    report.aggregate = aggregate_runs(report.runs, report.ops_per_run, session.report.machine.cycles_per_second);
    if (plan.explainer) {
        report.explanation = plan.explainer->finish(*plan.program, report.aggregate);
    }
    if (const auto variation = report.aggregate.run_variation) {
        // An A/B session warns of each side on its own.
        const std::string name =
            std::string(plan.program->name) + (report.side ? ", " + std::string(name_of(*report.side)) + " side" : "");
        session.variations.push_back({name, run_figure_name(report.aggregate), *variation});
    }
    if (priority) {
        const auto lines = scheduling_warnings(report, *priority);
        session.scheduling_lines.insert(session.scheduling_lines.end(), lines.begin(), lines.end());
    }
    session.report.all_succeeded = session.report.all_succeeded && failed_runs(report) == 0 && !report.sizing_failure;
    return std::move(plan.report);
}

SuiteReport end_session(SuiteSession session)
{
    std::vector<int>& cpus_used = session.cpus_used;
    std::sort(cpus_used.begin(), cpus_used.end());
    cpus_used.erase(std::unique(cpus_used.begin(), cpus_used.end()), cpus_used.end());
    const MachineCheck check =
        check_machine(session.start, read_machine_snapshot(system_root), read_cpuid_hypervisor(), cpus_used);
    SuiteReport report = std::move(session.report);
    report.warnings = session_warnings(check, session.placements, session.variations, session.scheduling_lines);
    report.machine.check = check;
    return report;
}

SuiteReport run_suite(const SuiteSettings& settings)
{
    SuiteSession session = begin_session();
    session.report.settings = settings.run;
    session.report.priority = settings.priority;
    const ProgressLine progress(settings.show_progress);
    const int repeat = settings.run.repeat;
    const int programs = static_cast<int>(settings.programs.size());
    std::vector<ProgramPlan> plans;
    const auto progress_at = [&](int place, const BenchmarkProgram& program, std::string step) {
        std::vector<ProgramRuns> runs;
        for (const ProgramPlan& plan : plans) {
            runs.push_back(program_runs(plan.report, repeat - static_cast<int>(plan.report.runs.size())));
        }
        const std::optional<double> seconds_left = estimated_seconds_left(runs);
        return Progress{place,
                        programs,
                        program.name,
                        std::move(step),
                        session.runs_taken,
                        programs * repeat,
                        seconds_left ? std::optional(TimeLeft{*seconds_left, false}) : std::nullopt};
    };
    const auto take = [&](ProgramPlan& plan, int run, int place) {
        progress.show(
            progress_at(place, *plan.program, "run " + std::to_string(run) + " of " + std::to_string(repeat)));
        take_run(plan, session);
    };
    try {
        for (const BenchmarkProgram* program : settings.programs) {
            plans.push_back(plan_program(*program, settings, session, progress,
                                         progress_at(static_cast<int>(plans.size()) + 1, *program, "")));
        }
        if (settings.run.order == RunOrder::sequential) {
            for (size_t index = 0; index < plans.size(); ++index) {
                for (int run = 1; run <= repeat; ++run) {
                    take(plans[index], run, static_cast<int>(index) + 1);
                }
            }
        } else {
            std::mt19937_64 generator(settings.run.seed.value_or(0));
            for (int run = 1; run <= repeat; ++run) {
                int place = 0;
                for (const std::size_t index : shuffled_order(plans.size(), generator)) {
                    take(plans[index], run, ++place);
                }
            }
        }
    } catch (const StopRequest&) {
        // The runs finished before the stop make the report; the caller then ends by the signal.
    }
    for (ProgramPlan& plan : plans) {
        if (!plan.report.runs.empty()) {
            session.report.programs.push_back(close_program(std::move(plan), settings.priority, session));
        }
    }
    return end_session(std::move(session));
}
