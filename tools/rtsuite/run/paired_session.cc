#include "paired_session.h"

#include "pair_budget.h"
#include "pair_runs.h"
#include "program_close.h"
#include "program_plan.h"
#include "progress_line.h"
#include "run_sizing.h"
#include "stop_signals.h"
#include "suite_session.h"

namespace {

// The session's runs, where they are known before: without a budget, every program's most pairs.
std::optional<int> session_runs(const PairedSessionPlan& plan)
{
    if (plan.budget_seconds) {
        return std::nullopt;
    }
    return static_cast<int>(plan.sides[0].programs.size()) * 2 * plan.looks.back();
}

} // namespace

SuiteReport run_paired_session(const PairedSessionPlan& plan)
{
    SuiteSession session = begin_session();
    // Both sides' settings come from one command line, so either says whether the line is shown.
    const ProgressLine progress(plan.sides[0].show_progress);
    const std::vector<const BenchmarkProgram*>& asked = plan.sides[0].programs;
    const std::optional<int> runs = session_runs(plan);
    std::vector<SidePlans> programs;
    try {
        for (const BenchmarkProgram* program : asked) {
            const int place = static_cast<int>(programs.size()) + 1;
            const auto show_step = [&](const std::string& step) {
                progress.show({place, static_cast<int>(asked.size()), program->name, step, 0, runs, std::nullopt});
            };
            SidePlans& sides = programs.emplace_back();
            for (size_t side = 0; side < sides.size(); ++side) {
                sides[side] = plan_program(*program, plan.sides[side], session, show_step);
            }
            size_sides_alike(sides);
        }
        if (plan.budget_seconds) {
            check_budget(programs, *plan.budget_seconds, plan.fewest_pairs);
        }
        for (size_t index = 0; index < programs.size(); ++index) {
            take_pairs(programs, index, plan, runs, session, progress);
            for (size_t side = 0; side < programs[index].size(); ++side) {
                session.report.programs.push_back(
                    close_program(std::move(programs[index][side]), session));
            }
        }
    } catch (const StopRequest&) {
        // The programs whose pairs ended make the report. One stopped among its pairs is left out:
        // its pairs were judged at no look. The caller then ends by the signal.
    }
    return end_session(std::move(session));
}
