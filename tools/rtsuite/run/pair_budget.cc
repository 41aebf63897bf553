#include "pair_budget.h"

#include <algorithm>

#include "err_tail.h"
#include "number_text.h"
#include "step_failure.h"
#include "stop_signals.h"

namespace {

// A run's seconds at the plan's length, from its probe, a run of one operation and a run of ten
// times the probe's operations: what starting and ending the program costs, and what each
// operation adds, the lower of the two slopes, since a delay only lengthens a run (one delay of
// the short probe's, scaled to the runs' length, must not refuse a budget that fits). None without
// a probe, or when a run fails, which the program's record keeps.
std::optional<double> estimated_run_seconds(ProgramPlan& plan)
{
    const SuiteSettings& settings = *plan.settings;
    if (!plan.report.probe || plan.report.probe->ops < 2) {
        return std::nullopt;
    }
    const ProbeRun& probe = *plan.report.probe;
    const int longer_ops = std::max(probe.ops, std::min(plan.setup.ops, 10 * probe.ops));
    const RunRecord start_only = run_once(*plan.program, settings, sizing_run(plan.setup, 1));
    stop_if_asked();
    // Runs no longer than the probe have it for their length already.
    const bool probe_is_short = longer_ops > probe.ops && start_only.failure.empty();
    const RunRecord longer =
        probe_is_short ? run_once(*plan.program, settings, sizing_run(plan.setup, longer_ops)) : start_only;
    stop_if_asked();
    for (const auto& [record, name] :
         {std::pair{&start_only, "run of 1 operation"}, std::pair{&longer, "run to estimate a pair's length"}}) {
        if (!record->failure.empty()) {
            plan.report.sizing_failure = SizingFailure{name, record->failure, err_tail(record->err)};
            return std::nullopt;
        }
    }
    const auto slope = [&](double seconds, int ops) {
        return std::max(0.0, (seconds - start_only.elapsed_seconds) / static_cast<double>(ops - 1));
    };
    const double per_operation =
        probe_is_short ? std::min(slope(probe.elapsed_seconds, probe.ops), slope(longer.elapsed_seconds, longer_ops))
                       : slope(probe.elapsed_seconds, probe.ops);
    return start_only.elapsed_seconds + per_operation * plan.setup.ops;
}

} // namespace

void check_budget(std::vector<SidePlans>& programs, double budget_seconds, int fewest_pairs)
{
    for (SidePlans& plans : programs) {
        // Both sides are estimated, so that each keeps its own sizing failure.
        double pair_seconds = 0;
        bool estimated = true;
        for (size_t side = 0; side < plans.size(); ++side) {
            const std::optional<double> seconds = estimated_run_seconds(plans[side]);
            estimated = estimated && seconds.has_value();
            pair_seconds += seconds.value_or(0);
        }
        if (!estimated) {
            continue;
        }
        if (pair_seconds * fewest_pairs > budget_seconds) {
            throw StepFailure("--budget " + format_number(budget_seconds, "%g") + ": " + std::to_string(fewest_pairs) +
                              " pairs of " + plans[0].report.name +
                              ", the fewest that bound its interval, take about " +
                              format_number(pair_seconds * fewest_pairs, "%.2g") + " s by its probe runs (" +
                              format_number(pair_seconds, "%.2g") + " s a pair)");
        }
    }
}
