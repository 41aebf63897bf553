#include "pair_runs.h"

#include <algorithm>
#include <array>

#include "pair_order.h"
#include "taken_runs.h"

namespace {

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
double follow_a_resized_side(SidePlans& sides, SuiteSession& session)
{
    const size_t shorter = sides[0].setup.ops < sides[1].setup.ops ? 0 : 1;
    ProgramPlan& side = sides[shorter];
    const int ops = sides[1 - shorter].setup.ops;
    if (side.setup.ops == ops || side.report.runs.size() != 1 || !side.report.runs.back().failure.empty()) {
        return 0;
    }
    take_first_run_again(side, ops, session);
    RunRecord& run = side.report.runs.back();
    run.side = side.report.side;
    run.pair = 1;
    return run.elapsed_seconds;
}

} // namespace

void take_pairs(std::vector<SidePlans>& programs, size_t index, const PairedSessionPlan& plan,
                std::optional<int> session_runs, SuiteSession& session, const ProgressLine& progress)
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
        const std::optional<TimeLeft> left = time_left(programs, index, seconds_spent, session, plan);
        progress.show({static_cast<int>(index) + 1, static_cast<int>(programs.size()), program.name,
                       "pair " + std::to_string(pair) + " of at most " + std::to_string(most_pairs), session.runs_taken,
                       session_runs, left});
        // Back to back, nothing between them but the record of the first.
        for (const size_t which : new_first[pair - 1] ? std::array<size_t, 2>{1, 0} : std::array<size_t, 2>{0, 1}) {
            ProgramPlan& side = sides[which];
            take_run(side, session);
            RunRecord& run = side.report.runs.back();
            run.side = side.report.side;
            run.pair = pair;
            seconds_spent += run.elapsed_seconds;
        }
        if (pair == 1) {
            seconds_spent += follow_a_resized_side(sides, session);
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
