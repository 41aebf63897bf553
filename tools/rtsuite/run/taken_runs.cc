#include "taken_runs.h"

#include "memory_fit.h"
#include "run_length.h"
#include "stop_signals.h"
#include "worst_explainer.h"

namespace {

// Forget the plan's only run, recording it as resized_by, and size the runs at ops operations.
void replace_first_run(ProgramPlan& plan, int ops, SuiteSession& session)
{
    const RunRecord& first = plan.report.runs.back();
    plan.report.resized_by = ProbeRun{plan.setup.ops, smallest_span(first), first.elapsed_seconds};
    plan.setup.ops = ops;
    plan.report.runs.pop_back();
    --session.runs_taken;
}

} // namespace

void take_run(ProgramPlan& plan, SuiteSession& session)
{
    const auto run_program = [&](const RunSetup& setup) { return run_once(*plan.program, *plan.settings, setup); };
    const std::uint64_t cycles_per_second = session.report.machine.cycles_per_second;
    // At most twice: the run it replaces is kept as resized_by, and a program is resized once.
    for (;;) {
        const int run = static_cast<int>(plan.report.runs.size()) + 1;
        WorstExplainer* const explainer = plan_explainer(plan);
        RunRecord taken =
            explainer ? explainer->run(*plan.program, plan.setup, run, run_program) : run_program(plan.setup);
        // A run that a stop signal ended says nothing of the program: it is not recorded.
        stop_if_asked();
        plan.report.runs.push_back(std::move(taken));
        RunRecord& record = plan.report.runs.back();
        record.sequence = ++session.runs_taken;
        if (plan.program->measures_cycles && !record.results.empty() && cycles_per_second > 0) {
            record.measured_seconds =
                static_cast<double>(smallest_span(record)) / static_cast<double>(cycles_per_second);
        }
        // A traced run's worst operations are kept by the explainer, so it is never taken back.
        const bool first_counted = run == 1 && record.failure.empty() && !plan.report.resized_by;
        const double min_time = sized_min_time(plan);
        if (!first_counted || explainer || min_time == 0 || !record.measured_seconds ||
            *record.measured_seconds >= min_time || plan.setup.ops >= largest_sized_ops) {
            return;
        }
        const int resized = ops_for_min_time(plan.setup.ops, smallest_span(record), min_time, cycles_per_second,
                                             plan.program->measuring_threads, physical_memory_bytes());
        if (resized <= plan.setup.ops) {
            return;
        }
        replace_first_run(plan, resized, session);
    }
}

void take_first_run_again(ProgramPlan& plan, int ops, SuiteSession& session)
{
    replace_first_run(plan, ops, session);
    take_run(plan, session);
}
