// Pooling the distributions of several series: the threads of a run, the runs of a program.
#pragma once

#include <optional>
#include <span>

#include "latency_distribution.h"

// The distribution of every value of the series together. Count, min, max and histogram are
// exact. A percentile is exact for a single series; for several it is estimated from the pooled
// histogram, interpolated within its power-of-two bucket, and kept between the smallest and the
// largest of that percentile over the series, between which the exact pooled value always lies.
// Series of no values add nothing.
LatencyDistribution merge_distributions(std::span<const LatencyDistribution> series);

// The series pooled as merge_distributions pools them, or none when there is no series.
std::optional<LatencyDistribution> pooled_distribution(std::span<const LatencyDistribution> series);
