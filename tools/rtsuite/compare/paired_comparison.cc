/*
 * Judges A/B runs pair by pair on the logarithm of new over base, so that a slowdown and the
 * speedup that undoes it have the same size. For a session, base and new records are matched by
 * program name, their runs joined by pair number, the first usable figure estimated, and failed
 * runs laid over the outcome last. The statistics stay in log ratios and become relative changes
 * as they enter the verdict. The pairs point into the reports' runs, so the reports must outlive
 * them unchanged.
 */
#include "paired_comparison.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>

#include "compared_figures.h"
#include "counter_resolution.h"
#include "err_tail.h"
#include "paired_statistics.h"
#include "statistics.h"
#include "verdict.h"

namespace {

// The early looks: each doubles the pairs, so that the interval narrows by about a factor of 1.4.
const std::vector<int> early_looks = {10, 20, 40, 80};

// A relative change from a log ratio.
double change_of(double log_ratio)
{
    // A log ratio of 0.0488 gives 0.05, or 5 % more; minus infinity gives -1 and plus infinity
    // stays infinite, so an unbounded interval passes through.
    return std::expm1(log_ratio);
}

// The log ratios of a figure over the pairs, or none when a run lacks it or records 0.
std::optional<std::vector<double>> log_ratios(const std::vector<RunPair>& pairs,
                                              const std::function<std::optional<double>(const RunRecord&)>& figure)
{
    std::vector<double> ratios;
    for (const RunPair& pair : pairs) {
        const std::optional<double> base = figure(*pair.base);
        const std::optional<double> new_side = figure(*pair.new_run);
        // Testing for "not above 0" turns down a NaN too. One such run drops the figure for all
        // the pairs, so the estimate and both medians cover the same runs.
        if (!base || !new_side || !(*base > 0) || !(*new_side > 0)) {
            return std::nullopt;
        }
        ratios.push_back(std::log(*new_side / *base));
    }
    return ratios;
}

ChangeInterval change_interval(const PairedShift& shift)
{
    return {change_of(shift.low), change_of(shift.high)};
}

// The median of a figure over one side's runs.
double side_median(const std::vector<RunPair>& pairs, FigureKind kind, const RunRecord* RunPair::*side)
{
    std::vector<double> figures;
    for (const RunPair& pair : pairs) {
        // The figure is read unchecked: call this only for a kind for which log_ratios gave a
        // result on the same pairs.
        figures.push_back(*run_figure(*(pair.*side), kind));
    }
    return spread_of(figures).median;
}

// The side's failed runs and the last one's reason and standard error, or none when all counted.
// A failed run that sized the others comes first among them.
std::optional<SideFailure> side_failure(const ProgramReport& program)
{
    SideFailure failure{program.side.value_or(Side::base), 0, static_cast<int>(program.runs.size()), "", ""};
    // The sizing run is counted on top of program.runs: if it failed and so did 2 of 10 runs, the
    // side reports 3 of 11. A later failed run overwrites its reason.
    if (const auto& sizing = program.sizing_failure) {
        ++failure.failed_runs;
        ++failure.runs;
        failure.last_failure = sizing->failure + " (" + sizing->run + ")";
        failure.last_err = sizing->err;
    }
    for (const RunRecord& run : program.runs) {
        if (!run.failure.empty()) {
            ++failure.failed_runs;
            failure.last_failure = run.failure;
            failure.last_err = err_tail(run.err);
        }
    }
    return failure.failed_runs > 0 ? std::optional(failure) : std::nullopt;
}

// The p50's counter steps where the median of every run's p50, both sides', lies within a few of
// them; none otherwise, or when a run records no p50.
std::optional<double> pairs_p50_steps(const std::vector<RunPair>& pairs, std::optional<std::uint64_t> counter_step)
{
    // Both sides share one median, so that base and new are judged on the same figure even when
    // only one of them lies near the counter's resolution.
    std::vector<double> p50s;
    for (const RunPair& pair : pairs) {
        for (const RunRecord* run : {pair.base, pair.new_run}) {
            const std::optional<double> p50 = run_figure(*run, FigureKind::p50_cycles);
            if (!p50) {
                return std::nullopt;
            }
            p50s.push_back(*p50);
        }
    }
    return p50s.empty() ? std::nullopt : p50_steps_at_resolution(spread_of(p50s).median, counter_step);
}

} // namespace

LookPlan look_plan(std::optional<int> fixed_pairs)
{
    if (fixed_pairs) {
        // The inner braces make a list of one look, not a vector of that many zeros.
        return {{*fixed_pairs}, shown_confidence};
    }
    // The 5 % chance of error is split evenly over the four looks: 1 - 0.05 / 4 = 0.9875. Adding a
    // look therefore widens the interval at each of them.
    return {early_looks, 1 - (1 - shown_confidence) / static_cast<double>(early_looks.size())};
}

std::vector<RunPair> counted_pairs(const ProgramReport& base, const ProgramReport& new_side)
{
    std::vector<RunPair> pairs;
    for (const RunRecord& base_run : base.runs) {
        const auto new_run = std::find_if(new_side.runs.begin(), new_side.runs.end(),
                                          [&](const RunRecord& run) { return run.pair == base_run.pair; });
        // Two missing pair numbers compare equal, so the base run must be checked for having one.
        // The sort below also relies on it.
        if (base_run.pair && new_run != new_side.runs.end() && base_run.failure.empty() && new_run->failure.empty()) {
            pairs.push_back({&base_run, &*new_run});
        }
    }
    std::sort(pairs.begin(), pairs.end(),
              [](const RunPair& a, const RunPair& b) { return *a.base->pair < *b.base->pair; });
    return pairs;
}

std::optional<PairedVerdict> judge_pairs(const std::string& name, const std::vector<RunPair>& pairs, double confidence,
                                         double threshold, std::optional<std::uint64_t> counter_step)
{
    const std::optional<double> p50_steps = pairs_p50_steps(pairs, counter_step);
    // With the p50 at the counter's resolution the kinds are tried in the other order; the first
    // one usable in every pair decides, and the rest are not looked at.
    for (const FigureKind kind : p50_steps ? std::span(figure_kinds_at_resolution) : std::span(figure_kinds)) {
        const auto ratios = log_ratios(pairs, [kind](const RunRecord& run) { return run_figure(run, kind); });
        // No pairs give an empty list rather than none, and the interval of an empty list is none,
        // which the dereferences below could not take.
        if (!ratios || ratios->empty()) {
            continue;
        }
        // Readers get the 95 % interval, while the verdict rests on the one at the look's
        // confidence. With 10 pairs there are 55 Walsh averages: at 95 % the interval runs from
        // the 9th lowest to the 9th highest, at 98.75 % from the 4th to the 4th, so a verdict can
        // be more cautious than the shown interval suggests.
        const PairedShift shown = *hodges_lehmann_interval(*ratios, shown_confidence);
        const PairedShift judged = *hodges_lehmann_interval(*ratios, confidence);
        PairedVerdict verdict;
        verdict.name = name;
        verdict.figure = kind;
        if (p50_steps && kind != FigureKind::p50_cycles) {
            verdict.p50_counter_steps = p50_steps;
        }
        verdict.pairs = static_cast<int>(pairs.size());
        verdict.base_median = side_median(pairs, kind, &RunPair::base);
        verdict.new_median = side_median(pairs, kind, &RunPair::new_run);
        verdict.change = change_of(shown.estimate);
        verdict.interval = change_interval(shown);
        const ChangeInterval judged_interval = change_interval(judged);
        const Verdict judgement = judge_interval(verdict.change, judged_interval.low, judged_interval.high, threshold);
        verdict.verdict = judgement;
        // The judged shift is still in log ratios, so the threshold must be too: 0.05 becomes
        // 0.0488, against 0.0513 on the side of a speedup. With 20 pairs, an estimate of 0.1 and a
        // low bound of -0.1, the interval must halve, which takes 4 times the pairs, 80 in all.
        if (judgement == Verdict::inconclusive) {
            // The threshold as a log ratio, on the side of a slowdown, the narrower one.
            if (const auto settle = pairs_to_settle(judged, std::log1p(threshold))) {
                verdict.pairs_to_settle = static_cast<int>(*settle);
            }
        }
        // The p99 only informs: it is worked out after the verdict, and a run without a
        // distribution leaves it out without touching the rest.
        const auto p99_ratios = log_ratios(pairs, [](const RunRecord& run) {
            return run.distribution ? std::optional(static_cast<double>(run.distribution->p99)) : std::nullopt;
        });
        if (p99_ratios) {
            const PairedShift p99 = *hodges_lehmann_interval(*p99_ratios, shown_confidence);
            verdict.p99_change = change_of(p99.estimate);
            verdict.p99_interval = change_interval(p99);
        }
        return verdict;
    }
    return std::nullopt;
}

std::optional<PairedVerdict> judge_program(const ProgramReport& base, const ProgramReport& new_side, double confidence,
                                           double threshold, std::optional<std::uint64_t> counter_step)
{
    // The pairs are judged before failures are looked at, so that a failed program keeps the
    // figures of its good pairs.
    std::optional<PairedVerdict> verdict =
        judge_pairs(base.name, counted_pairs(base, new_side), confidence, threshold, counter_step);
    std::vector<SideFailure> failures;
    for (const ProgramReport* side : {&base, &new_side}) {
        if (auto failure = side_failure(*side)) {
            failures.push_back(std::move(*failure));
        }
    }
    if (failures.empty()) {
        return verdict;
    }
    // Without a usable figure the failure still needs a row, so a bare verdict carries the name
    // and the number of counted pairs.
    if (!verdict) {
        verdict = PairedVerdict{};
        verdict->name = base.name;
        verdict->pairs = static_cast<int>(counted_pairs(base, new_side).size());
    }
    verdict->verdict = Verdict::failed;
    // An inconclusive judgement may have set this, and a number of pairs would not settle a
    // failure.
    verdict->pairs_to_settle.reset();
    verdict->failures = std::move(failures);
    return verdict;
}

std::vector<PairedVerdict> judge_session(const SuiteReport& report)
{
    std::vector<PairedVerdict> verdicts;
    if (!report.session) {
        return verdicts;
    }
    for (const ProgramReport& base : report.programs) {
        // A record with no side is unequal to both sides, so it is skipped here and not matched
        // below.
        if (base.side != Side::base) {
            continue;
        }
        const auto new_side =
            std::find_if(report.programs.begin(), report.programs.end(), [&](const ProgramReport& program) {
                return program.side == Side::new_side && program.name == base.name;
            });
        if (new_side == report.programs.end()) {
            continue;
        }
        // The session holds the threshold in percent and the judging takes a fraction: 2 becomes
        // 0.02.
        if (auto verdict = judge_program(base, *new_side, report.session->verdict_confidence,
                                         report.session->threshold_percent / 100, report.machine.counter_step_cycles)) {
            verdicts.push_back(std::move(*verdict));
        }
    }
    return verdicts;
}

bool any_slower_or_failed(const std::vector<PairedVerdict>& verdicts)
{
    // An inconclusive verdict does not count, and an empty list gives false.
    return std::any_of(verdicts.begin(), verdicts.end(), [](const PairedVerdict& verdict) {
        return verdict.verdict == Verdict::slower || verdict.verdict == Verdict::failed;
    });
}
