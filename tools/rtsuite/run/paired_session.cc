#include "paired_session.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "pair_budget.h"
#include "pair_order.h"
#include "program_close.h"
#include "program_plan.h"
#include "progress_line.h"
#include "run_sizing.h"
#include "stop_signals.h"
#include "suite_session.h"
#include "taken_runs.h"

namespace {

// The settings of a program's side at index: 0 base, 1 new.
const SuiteSettings& side_settings(const PairedSessionPlan& plan, size_t side)
{
    return side == 0 ? plan.base : plan.new_side;
}

// The session's runs, where they are known before: without a budget, every program's most pairs.
std::optional<int> session_runs(const PairedSessionPlan& plan)
{
    if (plan.budget_seconds) {
        return std::nullopt;
    }
    return static_cast<int>(plan.base.programs.size()) * 2 * plan.looks.back();
}

// The seconds left when the program at index has spent seconds_spent of its runs: with a budget,
// what every budget left allows; without one, estimated as run estimates it, every program
// taking its most pairs.
std::optional<TimeLeft> time_left(const std::vector<SidePlans>& programs, size_t index, double seconds_spent,
                                  const SuiteSession& session, const PairedSessionPlan& plan)
{
    const int programs_after = static_cast<int>(programs.size() - index) - 1;
    if (plan.budget_seconds) {
        return TimeLeft{std::max(0.0, *plan.budget_seconds - seconds_spent) + *plan.budget_seconds * programs_after,
                        true};
    }
    const int most_runs = 2 * plan.looks.back();
    // The programs closed have none left; their runs count towards the mean of every run.
    ProgramRuns closed;
    for (const ProgramReport& program : session.report.programs) {
        const ProgramRuns runs = program_runs(program, 0);
        closed.done += runs.done;
        closed.seconds_done += runs.seconds_done;
    }
    const ProgramRuns base = program_runs(programs[index][0].report, 0);
    const ProgramRuns new_side = program_runs(programs[index][1].report, 0);
    const int done = base.done + new_side.done;
    std::vector<ProgramRuns> runs = {closed, {done, base.seconds_done + new_side.seconds_done, most_runs - done}};
    runs.insert(runs.end(), programs_after, ProgramRuns{0, 0, most_runs});
    const std::optional<double> seconds = estimated_seconds_left(runs);
    return seconds ? std::optional(TimeLeft{*seconds, false}) : std::nullopt;
}

// A first run short of --min-time sizes its side again (take_run); the other side follows, its
// first run taken again at that length. Returns the seconds of the run taken again, if any.
double follow_a_resized_side(SidePlans& sides, const PairedSessionPlan& plan, SuiteSession& session)
{
    const size_t shorter = sides[0].setup.ops < sides[1].setup.ops ? 0 : 1;
    ProgramPlan& side = sides[shorter];
    const int ops = sides[1 - shorter].setup.ops;
    if (side.setup.ops == ops || side.report.runs.size() != 1 || !side.report.runs.back().failure.empty()) {
        return 0;
    }
    take_first_run_again(side, ops, side_settings(plan, shorter), session);
    RunRecord& run = side.report.runs.back();
    run.side = side.report.side;
    run.pair = 1;
    return run.elapsed_seconds;
}

// Take the pairs of the program at index until it is settled, its budget is spent or it has taken
// its most pairs, each look asking whether it is settled.
void take_pairs(std::vector<SidePlans>& programs, size_t index, const PairedSessionPlan& plan, SuiteSession& session,
                const ProgressLine& progress)
{
    SidePlans& sides = programs[index];
    const BenchmarkProgram& program = *sides[0].program;
    sides[0].report.side = Side::base;
    sides[1].report.side = Side::new_side;
    const int most_pairs = plan.looks.back();
    const std::vector<bool> new_first = new_run_first(plan.seed, index, static_cast<size_t>(most_pairs));
    double seconds_spent = 0;
    auto next_look = plan.looks.begin();
    for (int pair = 1; pair <= most_pairs; ++pair) {
        progress.show({static_cast<int>(index) + 1, static_cast<int>(programs.size()), program.name,
                       "pair " + std::to_string(pair) + " of at most " + std::to_string(most_pairs), session.runs_taken,
                       session_runs(plan), time_left(programs, index, seconds_spent, session, plan)});
        // Back to back, nothing between them but the record of the first.
        for (const size_t side : new_first[pair - 1] ? std::array<size_t, 2>{1, 0} : std::array<size_t, 2>{0, 1}) {
            take_run(sides[side], side_settings(plan, side), session);
            RunRecord& run = sides[side].report.runs.back();
            run.side = sides[side].report.side;
            run.pair = pair;
            seconds_spent += run.elapsed_seconds;
        }
        if (pair == 1) {
            seconds_spent += follow_a_resized_side(sides, plan, session);
        }
        // A spent budget takes the next look now, and it is the last.
        const bool budget_spent = plan.budget_seconds && seconds_spent >= *plan.budget_seconds;
        if (pair == *next_look || budget_spent) {
            ++next_look;
            if (budget_spent || next_look == plan.looks.end() ||
                plan.settled(sides[0].report, sides[1].report, session.report.machine)) {
                return;
            }
        }
    }
}

} // namespace

SuiteReport run_paired_session(const PairedSessionPlan& plan)
{
    SuiteSession session = begin_session();
    // Both sides' settings come from one command line, so either says whether the line is shown.
    const ProgressLine progress(plan.base.show_progress);
    const int program_count = static_cast<int>(plan.base.programs.size());
    std::vector<SidePlans> programs;
    try {
        for (const BenchmarkProgram* program : plan.base.programs) {
            const Progress where{static_cast<int>(programs.size()) + 1,
                                 program_count,
                                 program->name,
                                 "",
                                 0,
                                 session_runs(plan),
                                 std::nullopt};
            programs.push_back({plan_program(*program, plan.base, session, progress, where),
                                plan_program(*program, plan.new_side, session, progress, where)});
            size_sides_alike(programs.back());
        }
        if (plan.budget_seconds) {
            check_budget(programs, plan.base, plan.new_side, *plan.budget_seconds, plan.fewest_pairs);
        }
        for (size_t index = 0; index < programs.size(); ++index) {
            take_pairs(programs, index, plan, session, progress);
            session.report.programs.push_back(
                close_program(std::move(programs[index][0]), plan.base.priority, session));
            session.report.programs.push_back(
                close_program(std::move(programs[index][1]), plan.new_side.priority, session));
        }
    } catch (const StopRequest&) {
        // The programs whose pairs ended make the report. One stopped among its pairs is left out:
        // its pairs were judged at no look. The caller then ends by the signal.
    }
    return end_session(std::move(session));
}
