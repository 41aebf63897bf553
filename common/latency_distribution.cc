#include "latency_distribution.h"

#include <algorithm>
#include <bit>
#include <sstream>

#include "field_list.h"
#include "result_line.h"

std::uint64_t histogram_bucket(CycleCount value)
{
    return value & ~(histogram_bucket_width(value) - 1);
}

std::uint64_t histogram_bucket_width(std::uint64_t value)
{
    // Values of up to exact_bits bits have buckets of their own; a value and its bucket's lower
    // bound share their highest bit, and so their width.
    constexpr int exact_bits = std::bit_width(2 * histogram_buckets_per_power_of_two - 1);
    const int bits = std::bit_width(value);
    return bits <= exact_bits ? 1 : std::uint64_t{1} << (bits - exact_bits);
}

std::uint64_t nearest_rank(std::uint64_t count, std::uint64_t per_mille)
{
    // ⌈count × per_mille ÷ 1000⌉ with count split at a multiple of 1000, so that no product passes
    // 64 bits.
    const std::uint64_t rank = count / 1000 * per_mille + (count % 1000 * per_mille + 999) / 1000;
    // A rank of 0 would make distribution_of index before the first value.
    return rank == 0 ? 1 : rank;
}

LatencyDistribution distribution_of(std::span<CycleCount> values)
{
    LatencyDistribution distribution;
    if (values.empty()) {
        return distribution;
    }
    std::sort(values.begin(), values.end());
    DistributionSummary& summary = distribution.summary;
    summary.count = values.size();
    summary.min = values.front();
    summary.max = values.back();
    for (const auto& [per_mille, field] : distribution_percentiles) {
        // The rank is 1-based, hence the minus 1: for ten values p50 has rank (5000 + 999) / 1000
        // = 5 and reads index 4, while p99 has rank 10 and reads the last.
        summary.*field = values[nearest_rank(values.size(), per_mille) - 1];
    }
    // Sorted values fill the buckets one after the other.
    for (const CycleCount value : values) {
        const std::uint64_t bucket = histogram_bucket(value);
        // Equal bounds are adjacent, so comparing with the last bucket is enough: 3, 5, 6 become
        // 2:1 and 4:2. The empty test comes first because back() needs an element.
        if (distribution.histogram.empty() || distribution.histogram.back().lower_bound != bucket) {
            distribution.histogram.push_back({bucket, 0});
        }
        ++distribution.histogram.back().count;
    }
    return distribution;
}

std::string distribution_lines(std::string_view identity, const LatencyDistribution& distribution)
{
    std::ostringstream lines;
    lines << identity << distribution_separator;
    write_fields(lines, distribution.summary, distribution_fields);
    lines << '\n' << identity << (distribution.histogram.empty() ? empty_histogram_separator : histogram_separator);
    const char* bucket_separator = "";
    for (const HistogramBucket& bucket : distribution.histogram) {
        lines << bucket_separator << bucket.lower_bound << ':' << bucket.count;
        bucket_separator = " ";
    }
    lines << '\n';
    return lines.str();
}
