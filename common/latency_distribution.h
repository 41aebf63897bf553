// The distribution of a series of operation cycles: its exact summary (count, extremes and
// nearest-rank percentiles), its log-linear histogram, and the two lines that report them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cycle_counter.h"
#include "field_list.h"

// count, min, p50, p90, p99, p99.9 and max of a series, in cycles. A series of no values is all 0.
struct DistributionSummary {
    std::uint64_t count = 0;
    std::uint64_t min = 0;
    std::uint64_t p50 = 0;
    std::uint64_t p90 = 0;
    std::uint64_t p99 = 0;
    std::uint64_t p99_9 = 0;
    std::uint64_t max = 0;

    bool operator==(const DistributionSummary&) const = default;
};

// The fields of a distribution line in the order written, each with the name it is written under;
// the one list for the writer and the readers.
inline constexpr FieldName<DistributionSummary> distribution_fields[] = {
    {"count", &DistributionSummary::count}, {"min", &DistributionSummary::min}, {"p50", &DistributionSummary::p50},
    {"p90", &DistributionSummary::p90},     {"p99", &DistributionSummary::p99}, {"p99.9", &DistributionSummary::p99_9},
    {"max", &DistributionSummary::max},
};

// The percentiles of a summary in per mille, with the field each one fills, lowest first.
inline constexpr std::pair<std::uint64_t, std::uint64_t DistributionSummary::*> distribution_percentiles[] = {
    {500, &DistributionSummary::p50},
    {900, &DistributionSummary::p90},
    {990, &DistributionSummary::p99},
    {999, &DistributionSummary::p99_9},
};

// The histogram's buckets: every value below 2 × histogram_buckets_per_power_of_two has a bucket of
// its own, and each power of two above, [2^k, 2^(k+1)), is split into this many buckets of width
// 2^k ÷ histogram_buckets_per_power_of_two: a bucket of more than one value is at most 1/128 of its
// lower bound wide.
inline constexpr std::uint64_t histogram_buckets_per_power_of_two = 128;

// count values v with lower_bound ≤ v < lower_bound + histogram_bucket_width(lower_bound).
struct HistogramBucket {
    std::uint64_t lower_bound = 0;
    std::uint64_t count = 0;

    bool operator==(const HistogramBucket&) const = default;
};

// The non-empty buckets of a series, lowest first.
using Histogram = std::vector<HistogramBucket>;

// What the two distribution lines of one series say.
struct LatencyDistribution {
    DistributionSummary summary;
    Histogram histogram;

    bool operator==(const LatencyDistribution&) const = default;
};

// The lower bound of the bucket that holds value.
std::uint64_t histogram_bucket(CycleCount value);

// The width of the bucket that holds value, and so of the bucket whose lower bound it is: 1 below
// 256, else 1/128 of the power of two it lies in.
std::uint64_t histogram_bucket_width(std::uint64_t value);

// The 1-based rank of the nearest-rank percentile of count values, for per_mille up to 1000: the
// smallest rank at or below which at least per_mille thousandths of them lie (at least 1).
std::uint64_t nearest_rank(std::uint64_t count, std::uint64_t per_mille);

// The summary and histogram of a series, exact; sorts the values in place.
LatencyDistribution distribution_of(std::span<CycleCount> values);

// The distribution line and the histogram line of one identity, each with its end of line:
//   identity "\t: distribution - count C; min A; p50 B; p90 D; p99 E; p99.9 F; max G"
//   identity "\t: histogram - L1:C1 L2:C2 ..."
// Without buckets the histogram line ends in "-", with no blank after it.
std::string distribution_lines(std::string_view identity, const LatencyDistribution& distribution);
