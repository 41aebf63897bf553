// Judging an A/B session's pairs of runs: per program the change from base to new on the paired
// log ratios of a per-run figure, its interval and verdict, and the looks at which a session judges.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "suite_report.h"

// The confidence of the interval that the table and the run file give; alpha is its complement.
inline constexpr double shown_confidence = 0.95;

// The pair counts at which a session takes its verdicts, and the confidence of the interval that
// each verdict is taken on.
struct LookPlan {
    std::vector<int> looks; // ascending; the last is the most pairs a program takes
    double confidence = shown_confidence;
};

// With a fixed number of pairs one look at the end, at 95 %. Else looks at 10, 20, 40 and 80 pairs,
// each at 1 - 0.05 / 4, so that over all four the chance of a false alarm stays within 5 %; a look
// taken early, when a program's budget ends, takes the place of the next one.
LookPlan look_plan(std::optional<int> fixed_pairs);

// The base and the new run of one pair, both counted.
struct RunPair {
    const RunRecord* base;
    const RunRecord* new_run;
};

// The pairs of one program in which both runs counted, in the order of their pair numbers.
std::vector<RunPair> counted_pairs(const ProgramReport& base, const ProgramReport& new_side);

// The verdict on the pairs: the change the Hodges-Lehmann estimate of log(new / base) gives, with
// its 95 % interval (and the p99's, where every run records one), and the verdict of judge_interval
// on the interval at confidence with threshold (a fraction); for an inconclusive one the pairs
// that would likely settle it. The figure is the first kind (p50, else average, else evaluation
// time) that every run records above 0; the average comes first, its p50's steps recorded, where
// the median of every run's p50 lies within a few steps of the counter (counter_resolution.h).
// None when no pair has such a figure.
std::optional<PairedVerdict> judge_pairs(const std::string& name, const std::vector<RunPair>& pairs, double confidence,
                                         double threshold, std::optional<std::uint64_t> counter_step);

// The verdict on one program's two records: judge_pairs on the pairs in which both runs counted,
// and "failed" when runs failed on a side, with each such side's failure, whatever those pairs
// say (their figures are kept where there are any). None when no run failed and no pair has a
// figure.
std::optional<PairedVerdict> judge_program(const ProgramReport& base, const ProgramReport& new_side, double confidence,
                                           double threshold, std::optional<std::uint64_t> counter_step);

// The verdicts on every program of an A/B session's report, its base and new records matched by
// name, with the session's confidence and threshold and the machine's counter step, in the order
// of the base records; a program that judge_program gives none for is left out.
std::vector<PairedVerdict> judge_session(const SuiteReport& report);

// Whether any verdict is slower or failed, which fails the command.
bool any_slower_or_failed(const std::vector<PairedVerdict>& verdicts);
