#include "paired_session.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "err_tail.h"
#include "pair_order.h"
#include "progress_line.h"
#include "step_failure.h"
#include "stop_signals.h"
#include "text_table.h"

namespace {

// A program's two sides, made ready for their pairs.
using SidePlans = std::array<ProgramPlan, 2>;

// A run's seconds at the plan's length, from its probe and a run of one operation: what starting
// and ending the program costs, and what each operation adds. None without a probe, or when the
// run of one operation fails, which the program's record keeps.
std::optional<double> estimated_run_seconds(ProgramPlan& plan)
{
    if (!plan.report.probe || plan.report.probe->ops < 2) {
        return std::nullopt;
    }
    const RunRecord start_only = run_once(*plan.program, probe_setup(plan.setup, 1));
    stop_if_asked();
    if (!start_only.failure.empty()) {
        plan.report.sizing_failure = SizingFailure{"run of 1 operation", start_only.failure, err_tail(start_only.err)};
        return std::nullopt;
    }
    const ProbeRun& probe = *plan.report.probe;
    const double per_operation =
        std::max(0.0, (probe.elapsed_seconds - start_only.elapsed_seconds) / static_cast<double>(probe.ops - 1));
    return start_only.elapsed_seconds + per_operation * plan.report.ops_per_run;
}

// Refuse a budget in which, by its probes, a program cannot take the fewest pairs that bound an
// interval: such a session could only end inconclusive.
void check_budget(std::vector<SidePlans>& programs, double budget_seconds, int fewest_pairs)
{
    for (SidePlans& sides : programs) {
        const std::optional<double> base = estimated_run_seconds(sides[0]);
        const std::optional<double> candidate = estimated_run_seconds(sides[1]);
        if (!base || !candidate) {
            continue;
        }
        const double pair_seconds = *base + *candidate;
        if (pair_seconds * fewest_pairs > budget_seconds) {
            throw StepFailure("--budget " + format_number(budget_seconds, "%g") + ": " + std::to_string(fewest_pairs) +
                              " pairs of " + sides[0].report.name +
                              ", the fewest that bound its interval, take about " +
                              format_number(pair_seconds * fewest_pairs, "%.2g") + " s by its probe runs (" +
                              format_number(pair_seconds, "%.2g") + " s a pair)");
        }
    }
}

} // namespace

SuiteReport run_paired_session(const PairedSessionPlan& plan)
{
    SuiteSession session = begin_session();
    // Both sides' settings come from one command line, so either says whether the line is shown.
    const ProgressLine progress(plan.base.show_progress);
    std::vector<SidePlans> programs;
    for (const BenchmarkProgram* program : plan.base.programs) {
        programs.push_back({plan_program(*program, plan.base, session, progress),
                            plan_program(*program, plan.candidate, session, progress)});
    }
    if (plan.budget_seconds) {
        check_budget(programs, *plan.budget_seconds, plan.fewest_pairs);
    }
    const int most_pairs = plan.looks.back();
    for (size_t index = 0; index < programs.size(); ++index) {
        SidePlans& sides = programs[index];
        const BenchmarkProgram& program = *sides[0].program;
        sides[0].report.side = "base";
        sides[1].report.side = "new";
        const std::vector<bool> new_first = new_run_first(plan.seed, index, static_cast<size_t>(most_pairs));
        double seconds_spent = 0;
        auto next_look = plan.looks.begin();
        for (int pair = 1; pair <= most_pairs; ++pair) {
            progress.show(program, "pair " + std::to_string(pair) + " of at most " + std::to_string(most_pairs));
            // Back to back, nothing between them but the record of the first.
            for (const size_t side : new_first[pair - 1] ? std::array<size_t, 2>{1, 0} : std::array<size_t, 2>{0, 1}) {
                take_run(sides[side], session);
                RunRecord& run = sides[side].report.runs.back();
                run.side = sides[side].report.side;
                run.pair = pair;
                seconds_spent += run.elapsed_seconds;
            }
            // A spent budget takes the next look now, and it is the last.
            const bool budget_spent = plan.budget_seconds && seconds_spent >= *plan.budget_seconds;
            if (pair == *next_look || budget_spent) {
                ++next_look;
                if (budget_spent || next_look == plan.looks.end() ||
                    plan.settled(sides[0].report, sides[1].report, session.report.machine)) {
                    break;
                }
            }
        }
        session.report.programs.push_back(close_program(std::move(sides[0]), plan.base.priority, session));
        session.report.programs.push_back(close_program(std::move(sides[1]), plan.candidate.priority, session));
    }
    return end_session(std::move(session));
}
