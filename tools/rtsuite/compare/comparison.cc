/*
 * Pairs the programs of two sides and judges how each one's figure moved. compare_programs walks
 * the base side, then the new side for programs that base lacks, and gives each pair to
 * compare_program. That picks one figure kind, reduces both sides to units, and derives the
 * medians, interval, rank statistics and verdict from the same units. A program that cannot be
 * compared still gets an entry, with the reason in not_compared instead of a result.
 */
#include "comparison.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "counter_resolution.h"
#include "rank_statistics.h"
#include "statistics.h"

namespace {

// Returns null when no program matches. The pointer leads into the given vector, so it holds only
// while that vector is left unchanged.
const SideFigures* find_program(const std::vector<SideFigures>& programs, const SideFigures& wanted, ProgramMatch match)
{
    const auto found = std::find_if(programs.begin(), programs.end(), [&](const SideFigures& program) {
        return same_program(match, program.name, program.placement, wanted.name, wanted.placement);
    });
    return found == programs.end() ? nullptr : &*found;
}

// A fraction of base: 200 to 210 gives 0.05. Equal values are handled first, so 0 to 0 is no
// change, while any other move from 0 is infinite with the sign of the new value.
double relative_change(double base, double new_side)
{
    if (new_side == base) {
        return 0;
    }
    if (base == 0) {
        return std::copysign(std::numeric_limits<double>::infinity(), new_side);
    }
    return (new_side - base) / base;
}

// The units of a side: each invocation's median, or every run of every invocation.
std::vector<double> units_of(const std::vector<std::vector<double>>& invocations, bool by_invocation)
{
    std::vector<double> units;
    for (const std::vector<double>& runs : invocations) {
        if (by_invocation) {
            // Runs {10, 12, 30} and {11, 13, 14} become the units 12 and 13; pooled, they would be
            // six units.
            units.push_back(spread_of(runs).median);
        } else {
            units.insert(units.end(), runs.begin(), runs.end());
        }
    }
    return units;
}

// The p50's counter steps where the median of every run's p50 on both sides lies within a few of
// the larger side's step; none otherwise, or when a side lacks the p50.
std::optional<double> sides_p50_steps(const SideFigures& base, const SideFigures& new_side)
{
    const auto base_p50 = base.samples.find(FigureKind::p50_cycles);
    const auto new_p50 = new_side.samples.find(FigureKind::p50_cycles);
    if (base_p50 == base.samples.end() || new_p50 == new_side.samples.end()) {
        return std::nullopt;
    }
    std::vector<double> p50s = units_of(base_p50->second, false);
    const std::vector<double> new_runs = units_of(new_p50->second, false);
    // Both sides go into one median, so a single answer sets the order of figure kinds for the two
    // of them.
    p50s.insert(p50s.end(), new_runs.begin(), new_runs.end());
    // An optional without a value orders below every step.
    return p50_steps_at_resolution(spread_of(p50s).median, std::max(base.counter_step, new_side.counter_step));
}

// The new side's placement as a comparison records it: by name alone that side's, else none.
std::optional<std::string> new_placement(const std::string& placement, ProgramMatch match)
{
    return match == ProgramMatch::name ? std::optional(placement) : std::nullopt;
}

// The change of the first figure kind that both sides have, or why there is none.
ProgramComparison compare_program(const SideFigures& base, const SideFigures& new_side, const CompareSettings& settings)
{
    ProgramComparison comparison{base.name,
                                 base.placement,
                                 new_placement(new_side.placement, settings.match),
                                 base.counted_runs,
                                 new_side.counted_runs,
                                 base.invocations,
                                 new_side.invocations,
                                 {},
                                 {}};
    if (base.counted_runs == 0 || new_side.counted_runs == 0) {
        // When neither side has a counted run, the base is the one named.
        comparison.not_compared = base.counted_runs == 0 ? "no counted run in base" : "no counted run in new";
        return comparison;
    }
    const std::optional<double> p50_steps = sides_p50_steps(base, new_side);
    // The conditional needs both spans to be of one type, and a span made from an array carries
    // its length in its type: the two lists must stay equally long.
    for (const FigureKind kind : p50_steps ? std::span(figure_kinds_at_resolution) : std::span(figure_kinds)) {
        const auto base_sample = base.samples.find(kind);
        const auto new_sample = new_side.samples.find(kind);
        // The samples hold only kinds that every counted run of the side recorded, so finding the
        // kind on both sides is enough.
        if (base_sample == base.samples.end() || new_sample == new_side.samples.end()) {
            continue;
        }
        FigureChange change;
        change.figure = kind;
        // Left empty when the p50 itself ends up compared, since the field tells that another
        // figure took its place.
        if (p50_steps && kind != FigureKind::p50_cycles) {
            change.p50_counter_steps = p50_steps;
        }
        // Three files against one fall back to runs on both sides, so that a unit means the same
        // on each.
        change.by_invocation = base.invocations >= 2 && new_side.invocations >= 2;
        const std::vector<double> base_units = units_of(base_sample->second, change.by_invocation);
        const std::vector<double> new_units = units_of(new_sample->second, change.by_invocation);
        change.base_median = spread_of(base_units).median;
        change.new_median = spread_of(new_units).median;
        change.change = relative_change(change.base_median, change.new_median);
        // An alpha of 0.05 asks for 95 % confidence. With a single unit on a side the interval is
        // unbounded.
        change.interval = welch_change_interval(base_units, new_units, 1 - settings.alpha);
        // Both dereferences count on a value being returned. Neither list of units is empty here,
        // as each side has a counted run and the kind covers all of them.
        change.p_value = *mann_whitney_p_value(base_units, new_units);
        change.shift = *hodges_lehmann_shift(base_units, new_units);
        const double threshold = settings.threshold_percent / 100;
        // Separate invocations meet the host in states that drift over minutes, more than a few files
        // a side can average out, so every comparison between them allows for that drift.
        change.drift_percent = settings.drift_percent;
        // The verdict rests on the change of the medians, the interval and the two allowances, all
        // as fractions: 47 % drift goes in as 0.47. The p-value and the shift are recorded but
        // take no part.
        change.verdict = judge_beyond_drift(change.change, change.interval.low, change.interval.high, threshold,
                                            settings.drift_percent / 100);
        comparison.result = change;
        // The first shared kind settles the comparison; later kinds are not tried.
        return comparison;
    }
    comparison.not_compared = "no figure in both";
    return comparison;
}

} // namespace

std::string comparison_label(const ProgramComparison& program)
{
    // Without new_placement the match was by name and placement, so one placement speaks for both
    // sides.
    if (!program.new_placement || *program.new_placement == program.placement) {
        return program_label(program.name, program.placement);
    }
    std::string sides;
    for (const auto& [side, placement] : {std::pair{"base ", program.placement}, {"new ", *program.new_placement}}) {
        // A side without a placement is left out: "spread" against none gives "semring (base
        // spread)".
        if (!placement.empty()) {
            sides += (sides.empty() ? "" : ", ") + std::string(side) + placement;
        }
    }
    return program_label(program.name, sides);
}

std::vector<ProgramComparison> compare_programs(const std::vector<SideFigures>& base,
                                                const std::vector<SideFigures>& new_side,
                                                const CompareSettings& settings)
{
    std::vector<ProgramComparison> comparisons;
    for (const SideFigures& program : base) {
        if (const SideFigures* other = find_program(new_side, program, settings.match)) {
            comparisons.push_back(compare_program(program, *other, settings));
        } else {
            // The counts of the new side stay without a value rather than 0, which would mean that
            // the program is there but has no counted run.
            comparisons.push_back({program.name,
                                   program.placement,
                                   new_placement("", settings.match),
                                   program.counted_runs,
                                   {},
                                   program.invocations,
                                   {},
                                   {},
                                   "only in base"});
        }
    }
    for (const SideFigures& program : new_side) {
        // Programs found in base were already compared in the first loop, so only the rest are
        // added.
        if (!find_program(base, program, settings.match)) {
            // By name alone, placement stands for the base side, which has none here; the
            // program's own goes to new_placement, and its label reads "semring (new same)".
            comparisons.push_back({program.name,
                                   settings.match == ProgramMatch::name ? "" : program.placement,
                                   new_placement(program.placement, settings.match),
                                   {},
                                   program.counted_runs,
                                   {},
                                   program.invocations,
                                   {},
                                   "only in new"});
        }
    }
    return comparisons;
}
