// Pooling the distributions of several series: the threads of a run, the runs of a program.
#pragma once

#include <optional>
#include <span>

#include "latency_distribution.h"

// How far above the exact percentile of the pooled values a pooled percentile may lie, as a
// fraction of it: less than one bucket's width, at most 1/128 of the bucket's lower bound.
inline constexpr double pooled_percentile_error = 1.0 / histogram_buckets_per_power_of_two;

// The distribution of every value of the series together. Count, min, max and histogram are
// exact. A percentile is exact for a single series; for several it is the top of the pooled
// histogram's bucket that holds its rank, kept between the smallest and the largest of that
// percentile over the series. Where each series' percentile is exact or pooled so, the pooled one
// is at or above the exact one by less than pooled_percentile_error of it. Series of no values add
// nothing.
LatencyDistribution merge_distributions(std::span<const LatencyDistribution> series);

// The series pooled as merge_distributions pools them, or none when there is no series.
std::optional<LatencyDistribution> pooled_distribution(std::span<const LatencyDistribution> series);
