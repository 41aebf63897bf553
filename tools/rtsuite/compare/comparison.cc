#include "comparison.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rank_statistics.h"
#include "statistics.h"

namespace {

const ProgramFigures* find_program(const std::vector<ProgramFigures>& programs, const ProgramFigures& wanted)
{
    const auto found = std::find_if(programs.begin(), programs.end(), [&](const ProgramFigures& program) {
        return program.name == wanted.name && program.placement == wanted.placement;
    });
    return found == programs.end() ? nullptr : &*found;
}

double relative_change(double base, double candidate)
{
    if (candidate == base) {
        return 0;
    }
    if (base == 0) {
        return std::copysign(std::numeric_limits<double>::infinity(), candidate);
    }
    return (candidate - base) / base;
}

// The change of the first figure kind that both records have, or why there is none.
ProgramComparison compare_program(const ProgramFigures& base, const ProgramFigures& candidate, double alpha,
                                  double threshold_percent)
{
    ProgramComparison comparison{base.name, base.placement, base.counted_runs, candidate.counted_runs, {}, {}};
    if (base.counted_runs == 0 || candidate.counted_runs == 0) {
        comparison.not_compared = base.counted_runs == 0 ? "no counted run in base" : "no counted run in new";
        return comparison;
    }
    for (const FigureKind kind : figure_kinds) {
        const auto base_sample = base.samples.find(kind);
        const auto new_sample = candidate.samples.find(kind);
        if (base_sample == base.samples.end() || new_sample == candidate.samples.end()) {
            continue;
        }
        FigureChange change;
        change.figure = kind;
        change.base_median = spread_of(base_sample->second).median;
        change.new_median = spread_of(new_sample->second).median;
        change.change = relative_change(change.base_median, change.new_median);
        change.p_value = *mann_whitney_p_value(base_sample->second, new_sample->second);
        change.shift = *hodges_lehmann_shift(base_sample->second, new_sample->second);
        change.verdict = judge_change(change.change, change.p_value, alpha, threshold_percent);
        comparison.result = change;
        return comparison;
    }
    comparison.not_compared = "no figure in both";
    return comparison;
}

} // namespace

Verdict judge_change(double change, double p_value, double alpha, double threshold_percent)
{
    if (p_value >= alpha || std::fabs(change) * 100 < threshold_percent) {
        return Verdict::same;
    }
    return change > 0 ? Verdict::slower : Verdict::faster;
}

std::vector<ProgramComparison> compare_programs(const std::vector<ProgramFigures>& base,
                                                const std::vector<ProgramFigures>& candidate, double alpha,
                                                double threshold_percent)
{
    std::vector<ProgramComparison> comparisons;
    for (const ProgramFigures& program : base) {
        const ProgramFigures* other = find_program(candidate, program);
        if (other) {
            comparisons.push_back(compare_program(program, *other, alpha, threshold_percent));
        } else {
            comparisons.push_back({program.name, program.placement, program.counted_runs, {}, {}, "only in base"});
        }
    }
    for (const ProgramFigures& program : candidate) {
        if (!find_program(base, program)) {
            comparisons.push_back({program.name, program.placement, {}, program.counted_runs, {}, "only in new"});
        }
    }
    return comparisons;
}
