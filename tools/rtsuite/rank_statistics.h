// Rank statistics for two samples of per-run figures: the Mann-Whitney U test and the
// Hodges-Lehmann estimate of the shift between them.
#pragma once

#include <optional>
#include <vector>

// The two-sided p-value of the Mann-Whitney U test as SciPy 1.10's mannwhitneyu(base, candidate)
// gives it with its defaults: the exact null distribution when one sample has at most 8 values and
// no value occurs twice, else the normal approximation with the tie and continuity corrections
// (within a few units in the last place: the C library's erfc is not SciPy's); at most 1. None
// when a sample is empty.
std::optional<double> mann_whitney_p_value(const std::vector<double>& base, const std::vector<double>& candidate);

// The median of every difference candidate - base; none when a sample is empty.
std::optional<double> hodges_lehmann_shift(const std::vector<double>& base, const std::vector<double>& candidate);
