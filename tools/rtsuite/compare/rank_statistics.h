// Rank statistics for two samples of per-run figures: the Mann-Whitney U test and the
// Hodges-Lehmann estimate of the shift between them; the ranking and the normal tail that the
// paired statistics share.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The ranks (from 1) of the values, tied values sharing the mean of their places, and the tie
// term: the sum of t^3 - t over the groups of t equal values.
struct Ranking {
    std::vector<double> ranks;
    std::uint64_t tie_term = 0;
};

// The ranking of the values, in their order.
Ranking rank_values(const std::vector<double>& values);

// The standard normal distribution's upper tail P(Z > z), computed as SciPy's ndtr(-z) does.
double normal_upper_tail(double z);

// The two-sided p-value of the Mann-Whitney U test as SciPy 1.10's mannwhitneyu(base, new)
// gives it with its defaults: the exact null distribution when one sample has at most 8 values and
// no value occurs twice, else the normal approximation with the tie and continuity corrections
// (within a few units in the last place: the C library's erfc is not SciPy's); at most 1. None
// when a sample is empty.
std::optional<double> mann_whitney_p_value(const std::vector<double>& base, const std::vector<double>& new_side);

// The median of every difference new - base; none when a sample is empty.
std::optional<double> hodges_lehmann_shift(const std::vector<double>& base, const std::vector<double>& new_side);
