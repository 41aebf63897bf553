/*
 * Closes a program once its runs are over: the runs in the plan's report are folded into an
 * aggregate, the explanation is drawn from that aggregate, and warnings go into the session. The
 * plan comes by value and gives up its report, so a caller that moves its plan in must not read
 * the report there afterwards.
 */
#include "program_close.h"

#include "aggregate.h"
#include "value_names.h"
#include "warning_lines.h"
#include "worst_explainer.h"

namespace {

// What the program's per-run figure is (see run_figure), in a warning's words.
std::string_view run_figure_name(const ProgramAggregate& aggregate)
{
    // A distribution goes before an average, and the evaluation time is named only when the
    // aggregate has neither.
    const FigureKind kind = aggregate.distribution    ? FigureKind::p50_cycles
                            : aggregate.cycles_per_op ? FigureKind::average_cycles
                                                      : FigureKind::evaluation_seconds;
    return names_of_figure(kind).words;
}

} // namespace

ProgramReport close_program(ProgramPlan plan, SuiteSession& session)
{
    ProgramReport& report = plan.report;
    report.ops_per_run = plan.setup.ops;
    report.aggregate = aggregate_runs(report.runs, report.ops_per_run, session.report.machine.cycles_per_second);
    if (WorstExplainer* const explainer = plan_explainer(plan)) {
        // The explainer is handed the aggregate, so it can finish only after the runs are
        // aggregated.
        report.explanation = explainer->finish(*plan.program, report.aggregate);
    }
    if (const auto variation = report.aggregate.run_variation) {
        // An A/B session warns of each side on its own.
        const std::string name =
            std::string(plan.program->name) + (report.side ? ", " + std::string(name_of(*report.side)) + " side" : "");
        session.variations.push_back({name, run_figure_name(report.aggregate), *variation});
    }
    if (const std::optional<int> priority = plan.settings->priority) {
        const auto lines = scheduling_warnings(report, *priority);
        session.scheduling_lines.insert(session.scheduling_lines.end(), lines.begin(), lines.end());
    }
    // Once false this stays false for the session, and a failed probe run makes it so even when
    // every counted run succeeded.
    session.report.all_succeeded = session.report.all_succeeded && failed_runs(report) == 0 && !report.sizing_failure;
    return std::move(plan.report);
}
