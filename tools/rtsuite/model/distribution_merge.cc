/*
 * Pools several latency distributions into one. Series without values are dropped first; what is
 * left is either returned as it is, when only one remains, or has its counts, extremes and buckets
 * combined. The percentiles come last, since they are looked up by rank in the finished histogram
 * and need the total count.
 */
#include "distribution_merge.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

// The value of the given rank (1-based) in the pooled histogram: the largest value of the bucket
// that holds the rank, kept within [low, high].
std::uint64_t value_at_rank(const Histogram& histogram, std::uint64_t rank, std::uint64_t low, std::uint64_t high)
{
    std::uint64_t before = 0;
    for (const HistogramBucket& bucket : histogram) {
        before += bucket.count;
        // The running count includes this bucket, so with counts 3 and 4, rank 3 falls in the
        // first bucket and rank 4 in the second.
        if (rank <= before) {
            return std::clamp(bucket.lower_bound + (histogram_bucket_width(bucket.lower_bound) - 1), low, high);
        }
    }
    // Reached when the buckets hold fewer values than the rank, for instance when the series carry
    // no histograms.
    return high;
}

} // namespace

LatencyDistribution merge_distributions(std::span<const LatencyDistribution> series)
{
    std::vector<const LatencyDistribution*> counted;
    for (const LatencyDistribution& one : series) {
        if (one.summary.count != 0) {
            counted.push_back(&one);
        }
    }
    if (counted.empty()) {
        return {};
    }
    // A copy keeps the percentiles as the series states them instead of rounding them to bucket
    // tops.
    if (counted.size() == 1) {
        return *counted.front();
    }
    LatencyDistribution merged;
    DistributionSummary& summary = merged.summary;
    // Start from a real minimum, so that a default value cannot undercut every series.
    summary.min = counted.front()->summary.min;
    // The ordered map adds up equal lower bounds and yields the ascending buckets that
    // value_at_rank relies on.
    std::map<std::uint64_t, std::uint64_t> buckets;
    for (const LatencyDistribution* one : counted) {
        summary.count += one->summary.count;
        summary.min = std::min(summary.min, one->summary.min);
        summary.max = std::max(summary.max, one->summary.max);
        for (const HistogramBucket& bucket : one->histogram) {
            buckets[bucket.lower_bound] += bucket.count;
        }
    }
    for (const auto& [lower_bound, count] : buckets) {
        merged.histogram.push_back({lower_bound, count});
    }
    for (const auto& [per_mille, field] : distribution_percentiles) {
        // Captured by a copy of its own: a structured binding cannot be captured before clang 16.
        const auto by_field = [field = field](const LatencyDistribution* a, const LatencyDistribution* b) {
            return a->summary.*field < b->summary.*field;
        };
        const auto [lowest, highest] = std::minmax_element(counted.begin(), counted.end(), by_field);
        summary.*field = value_at_rank(merged.histogram, nearest_rank(summary.count, per_mille),
                                       (*lowest)->summary.*field, (*highest)->summary.*field);
    }
    return merged;
}

std::optional<LatencyDistribution> pooled_distribution(std::span<const LatencyDistribution> series)
{
    if (series.empty()) {
        return std::nullopt;
    }
    return merge_distributions(series);
}
