// Statistics of paired differences, in the callers log(new / base) of a per-run figure for each
// pair of runs: the Wilcoxon signed-rank test, the Hodges-Lehmann estimate with its
// distribution-free interval, and how many pairs would likely settle a verdict.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

// The two-sided p-value of the Wilcoxon signed-rank test that the differences lie symmetrically
// about 0, as SciPy 1.10's wilcoxon(differences) gives it with its defaults: with at most 50
// differences and no zero among them the exact null distribution, which tied magnitudes keep (a
// rank sum of their half ranks cut to the whole number below, as SciPy does); else the zeros are
// dropped and the normal approximation is taken, with the tie correction and without a continuity
// correction. None when there is no difference or every one is zero (SciPy refuses both).
std::optional<double> wilcoxon_p_value(const std::vector<double>& differences);

// The centre of the differences with its confidence interval.
struct PairedShift {
    std::size_t pairs = 0; // the differences it was computed from
    double estimate = 0;   // Hodges-Lehmann: the median of the Walsh averages (d_i + d_j) / 2, i <= j
    double low = 0;        // the k-th smallest Walsh average; -infinity when no k keeps the level
    double high = 0;       // the k-th largest; +infinity then
    // The chance that the interval holds the centre, for differences from a continuous distribution
    // symmetric about it: 1 - 2 P(T+ < k) with T+ the signed-rank statistic. With the exact
    // distribution it is at least the level asked for, and ties in the data, the bounds being
    // inclusive, only raise it; with the normal approximation it is that approximation's figure.
    // 1 for an unbounded interval.
    double coverage = 0;
};

// The Hodges-Lehmann estimate and the distribution-free interval at the confidence level (above 0,
// below 1) from every difference, zeros too: k from the exact signed-rank distribution for at most
// 50 differences, from its normal approximation (with the continuity correction) beyond. Takes time
// and memory in the square of the count. None when there is no difference.
std::optional<PairedShift> hodges_lehmann_interval(const std::vector<double>& differences, double confidence);

// The fewest differences whose interval at the confidence level is bounded: below it no sign
// pattern reaches the level, the chance 2^-n of T+ = 0 being above its tail (1 - confidence) / 2.
int fewest_pairs_bounded(double confidence);

// How many pairs in all would likely settle a verdict, supposing that the interval's bounds keep
// their place around the estimate and close in on it like 1 / sqrt(pairs): with the estimate within
// ±threshold (0 or more), until the interval lies inside ±threshold; with the estimate at or beyond
// it, until the interval clears 0 on the estimate's side. The pairs the shift has when it already
// settles it; none when the interval is unbounded, the estimate is 0 with a threshold of 0, or more
// than a billion pairs would be needed.
std::optional<std::size_t> pairs_to_settle(const PairedShift& shift, double threshold);
