/*
 * Runs each program on two sides in pairs and stops when the verdict settles, the pairs run out or
 * the time budget is spent. Both sides share one session, so run numbers, warnings and the list of
 * processors used cover them together. Each side is planned, and probed if need be, before the
 * first pair; the time of the probe runs is not charged to the budget.
 */
#include "paired_session.h"

#include <array>

#include "pair_order.h"
#include "progress_line.h"

SuiteReport run_paired_session(const PairedSessionPlan& plan)
{
    SuiteSession session = begin_session();
    // Both sides' settings come from one command line, so either says whether the line is shown.
    const ProgressLine progress(plan.base.show_progress);
    // The looks must be non-empty and ascending: the last one bounds the loop, and next_look moves
    // forward only when its pair is reached.
    const int most_pairs = plan.looks.back();
    for (size_t index = 0; index < plan.base.programs.size(); ++index) {
        const BenchmarkProgram& program = *plan.base.programs[index];
        std::array<ProgramPlan, 2> sides = {plan_program(program, plan.base, session, progress),
                                            plan_program(program, plan.candidate, session, progress)};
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
            // With looks at 4 and 8, settled is asked after pair 4; after pair 8 the looks are
            // used up and the loop ends without asking. A spent budget likewise ends it without
            // asking.
            if (pair == *next_look || budget_spent) {
                ++next_look;
                if (budget_spent || next_look == plan.looks.end() || plan.settled(sides[0].report, sides[1].report)) {
                    break;
                }
            }
        }
        session.report.programs.push_back(close_program(std::move(sides[0]), plan.base.priority, session));
        session.report.programs.push_back(close_program(std::move(sides[1]), plan.candidate.priority, session));
    }
    return end_session(std::move(session));
}
