// Reading the distribution, histogram and worst lines back, and pooling the distributions of several series.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "distribution_merge.h"
#include "latency_distribution.h"
#include "output_parse.h"
#include "worst_operations.h"

namespace {

// The distribution of the given values, as a program reports it.
LatencyDistribution distribution_of_values(std::vector<CycleCount> values)
{
    // The parameter is a copy of its own, so tests can pass braced lists and still use their
    // vectors afterwards.
    return distribution_of(values);
}

// count copies of each value, in the order given.
std::vector<CycleCount> values_of(const std::vector<std::pair<CycleCount, int>>& repeated)
{
    std::vector<CycleCount> values;
    for (const auto& [value, count] : repeated) {
        // The pair {20, 60} adds sixty values of 20, not the two numbers.
        values.insert(values.end(), count, value);
    }
    return values;
}

TEST(ParseDistributionLines, ReadWhatTheWriterWrites)
{
    // The series cover no values, a lone zero, ties, and 63, 64 and 65 on both sides of a bucket
    // boundary, together with a value that needs more than 32 bits.
    const std::vector<std::vector<CycleCount>> series = {
        {}, {0}, {7, 7, 7}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {(std::uint64_t{1} << 40) + 3, 1, 0, 65, 64, 63}};
    for (const std::vector<CycleCount>& values : series) {
        const LatencyDistribution written = distribution_of_values(values);
        // The writer's text holds both the distribution line and its histogram line, and the
        // parser joins them into one entry. The false says that no trace is expected.
        const ParsedOutput parsed = parse_output(distribution_lines("12 -> 13", written), false);
        // Ends the test on a mismatch, because the next check indexes the first entry.
        ASSERT_EQ(parsed.distributions.size(), 1u) << distribution_lines("12 -> 13", written);
        EXPECT_EQ(parsed.distributions[0], (ParsedDistribution{"12 -> 13", written}));
        EXPECT_TRUE(parsed.unrecognised.empty());
    }
}

TEST(ParseDistributionLines, RefuseLinesOfAnotherForm)
{
    // In this test the name hides the writer function used above. The first seven lines break the
    // form: a figure missing, repeated or misnamed, a stray or absent blank, a minus sign, no
    // identity. In the third, the values still ascend, so only the swapped names p90 and p50 can
    // give it away.
    const char* distribution_lines[] = {
        "2\t: distribution - count 3; min 1; p50 2; p90 3; p99 3; p99.9 3",
        "2\t: distribution - count 3; min 1; p50 2; p90 3; p99 3; p99.9 3; max 3; max 3",
        "2\t: distribution - count 3; min 1; p90 2; p50 3; p99 3; p99.9 3; max 3",
        "2\t: distribution - count 3; min 1; p50 2; p90 3; p99 3; p99.9 3; max 3 ",
        "2\t: distribution - count 3; min 1; p50 2; p90 3; p99 3; p99.9 3; max -3",
        "2\t: distribution - count 3;min 1; p50 2; p90 3; p99 3; p99.9 3; max 3",
        "\t: distribution - count 3; min 1; p50 2; p90 3; p99 3; p99.9 3; max 3",
        // Figures out of order, and figures without values.
        "2\t: distribution - count 3; min 4; p50 2; p90 3; p99 3; p99.9 3; max 3",
        "2\t: distribution - count 3; min 1; p50 2; p90 3; p99 3; p99.9 9; max 3",
        "2\t: distribution - count 0; min 0; p50 0; p90 0; p99 0; p99.9 0; max 1",
    };
    for (const char* line : distribution_lines) {
        EXPECT_FALSE(parse_distribution_line(line).has_value()) << line;
    }
    // Buckets are named by their lower bound, a power of two, so 3 is refused. They must also
    // ascend without repeats, and a bucket with count 0 may not be listed.
    const char* histogram_lines[] = {
        "2\t: histogram - ",        "2\t: histogram - 1:2 ", "2\t: histogram - 3:2",      "2\t: histogram - 4:2 2:1",
        "2\t: histogram - 2:1 2:1", "2\t: histogram - 2:0",  "2\t: histogram - 2:1  4:1", "2\t: histogram - 2",
        "\t: histogram -",          "2\t: histogram - 2:x",
    };
    for (const char* line : histogram_lines) {
        EXPECT_FALSE(parse_histogram_line(line).has_value()) << line;
    }
}

TEST(ParseOutput, FindsTheTraceBeforeTheDistributionsAndPairsEachWithItsHistogram)
{
    const std::string out = "3\t: cycles - 10; on semaphore - 5\n"
                            "2\t: cycles - 8; on semaphore - 4\n"
                            "2323\n"
                            "3\t: distribution - count 2; min 4; p50 4; p90 6; p99 6; p99.9 6; max 6\n"
                            "3\t: histogram - 4:2\n"
                            "2\t: distribution - count 2; min 3; p50 3; p90 5; p99 5; p99.9 5; max 5\n"
                            "2\t: histogram - 2:1 4:1\n";
    const ParsedOutput parsed = parse_output(out, true);
    EXPECT_EQ(parsed.results.size(), 2u);
    EXPECT_EQ(parsed.trace, "2323");
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // vector.
    EXPECT_TRUE(parsed.unrecognised.empty()) << parsed.unrecognised.front();
    // The seven figures are count, min, p50, p90, p99, p99.9 and max, followed by pairs of bucket
    // and count. For identity 2 the values are 3 and 5: 3 falls into bucket 2, which covers 2 and
    // 3, and 5 into bucket 4, which covers 4 to 7. With two values p50 is the first and the higher
    // percentiles are the second.
    EXPECT_EQ(parsed.distributions,
              (std::vector<ParsedDistribution>{{"3", {{2, 4, 4, 6, 6, 6, 6}, {{4, 2}}}},
                                               {"2", {{2, 3, 3, 5, 5, 5, 5}, {{2, 1}, {4, 1}}}}}));

    // Only the line right before the distributions is the trace.
    const ParsedOutput misplaced = parse_output("2332\n" + out, true);
    EXPECT_EQ(misplaced.trace, "2323");
    EXPECT_EQ(misplaced.unrecognised, (std::vector<std::string>{"2332"}));
}

TEST(ParseOutput, ADistributionWithoutItsOwnMatchingHistogramIsUnrecognised)
{
    // The histogram that would complete this line is 2:1 4:1 under identity 2, directly after it.
    // Each case breaks one part of that.
    const std::string distribution = "2\t: distribution - count 2; min 3; p50 3; p90 5; p99 5; p99.9 5; max 5";
    const std::string cases[] = {
        distribution,                                // alone
        distribution + "\n3\t: histogram - 2:1 4:1", // another identity's
        distribution + "\n2\t: histogram - 2:1",     // counts that do not add up
        distribution + "\n2\t: histogram - 2:1 8:1", // the maximum outside the last bucket
        "2\t: histogram - 2:1 4:1\n" + distribution, // before it
    };
    for (const std::string& out : cases) {
        const ParsedOutput parsed = parse_output(out, false);
        EXPECT_TRUE(parsed.distributions.empty()) << out;
        // The rejected text has to be reported, not silently dropped.
        EXPECT_FALSE(parsed.unrecognised.empty()) << out;
    }
}

TEST(ParseWorstLines, ReadWhatTheWriterWritesAndRefuseOtherForms)
{
    for (const WorstOperation& written :
         {WorstOperation{0, 0, 0}, WorstOperation{(std::uint64_t{1} << 40) + 3, UINT64_MAX, 4095}}) {
        const std::string line = worst_operation_line("12 -> 13", written);
        // The writer ends its line with a newline, while the parser takes the line without one, so
        // the last character is cut off.
        EXPECT_EQ(parse_worst_line(line.substr(0, line.size() - 1)), (WorstLine{"12 -> 13", written})) << line;
    }
    // The start 18446744073709551616 is 2^64, one more than the largest value accepted above, and
    // must be refused instead of wrapping to 0.
    const char* lines[] = {
        "2\t: worst - cycles 5; start 7",
        "2\t: worst - cycles 5; start 7; cpu 1; cpu 1",
        "2\t: worst - start 7; cycles 5; cpu 1",
        "2\t: worst - cycles 5; start 7; cpu 1 ",
        "2\t: worst - cycles 5; start -7; cpu 1",
        "2\t: worst - cycles 5;start 7; cpu 1",
        "2\t: worst - cycles 5; start 18446744073709551616; cpu 1",
        "\t: worst - cycles 5; start 7; cpu 1",
        "2\t: worst -",
    };
    for (const char* line : lines) {
        EXPECT_FALSE(parse_worst_line(line).has_value()) << line;
    }
}

// Each identity's worst lines follow its histogram line; the trace still is the line before them all.
TEST(ParseOutput, SortsTheWorstLinesAfterTheDistributions)
{
    const std::string out = "3\t: cycles - 10; on semaphore - 5\n"
                            "2\t: cycles - 8; on semaphore - 4\n"
                            "2323\n"
                            "3\t: distribution - count 2; min 4; p50 4; p90 6; p99 6; p99.9 6; max 6\n"
                            "3\t: histogram - 4:2\n"
                            "3\t: worst - cycles 6; start 100; cpu 2\n"
                            "2\t: distribution - count 2; min 3; p50 3; p90 5; p99 5; p99.9 5; max 5\n"
                            "2\t: histogram - 2:1 4:1\n"
                            "2\t: worst - cycles 5; start 90; cpu 3\n"
                            "2\t: worst - cycles 3; start 80; cpu 3\n";
    const ParsedOutput parsed = parse_output(out, true);
    EXPECT_TRUE(parsed.unrecognised.empty()) << parsed.unrecognised.front();
    EXPECT_EQ(parsed.trace, "2323");
    EXPECT_EQ(parsed.distributions.size(), 2u);
    // The worst operations form one flat list in the order of the output, each with its identity,
    // and an identity may have several. The figures are cycles, start and cpu.
    EXPECT_EQ(parsed.worst_operations,
              (std::vector<WorstLine>{{"3", {6, 100, 2}}, {"2", {5, 90, 3}}, {"2", {3, 80, 3}}}));
}

TEST(MergeDistributions, OneSeriesIsExactAndEmptySeriesAddNothing)
{
    // A single series keeps its own percentiles; nothing is estimated from the histogram.
    const LatencyDistribution one = distribution_of_values({5, 900, 31, 32, 33, 2});
    const LatencyDistribution none;
    EXPECT_EQ(merge_distributions(std::vector<LatencyDistribution>{one}), one);
    // The zeros of an empty series must not count as values, or the merged minimum would drop to
    // 0.
    EXPECT_EQ(merge_distributions(std::vector<LatencyDistribution>{none, one, none}), one);
    EXPECT_EQ(merge_distributions(std::vector<LatencyDistribution>{none, none}), none);
    EXPECT_EQ(merge_distributions(std::vector<LatencyDistribution>{}), none);
}

// Pooled series whose exact pooled distribution is known: count, extremes and histogram exact;
// each percentile in the bucket of the exact one and between the series' own.
TEST(MergeDistributions, PoolsExactlyWhereItCanAndBoundsThePercentiles)
{
    // The third case puts a thousand 64s and a thousand 65s into one bucket, so the histogram
    // cannot tell them apart and only the bounds from the series limit the estimate. The others
    // mix series of unequal size, far-off maxima and repeated values.
    const std::vector<std::vector<CycleCount>> cases[] = {
        {{40, 41, 42, 43, 44, 45, 46, 47, 48, 49}, {30, 60, 61, 62, 63, 5000}},
        {{1, 1, 1, 1}, {100, 200, 300}, {0, 70000, 1u << 20}},
        {std::vector<CycleCount>(1000, 64), std::vector<CycleCount>(1000, 65)},
        {std::vector<CycleCount>(997, 33), {34, 35, 9000}, std::vector<CycleCount>(500, 120)},
    };
    for (const auto& series_values : cases) {
        std::vector<LatencyDistribution> series;
        std::vector<CycleCount> pooled;
        for (const std::vector<CycleCount>& values : series_values) {
            series.push_back(distribution_of_values(values));
            pooled.insert(pooled.end(), values.begin(), values.end());
        }
        const LatencyDistribution exact = distribution_of_values(pooled);
        const LatencyDistribution merged = merge_distributions(series);
        EXPECT_EQ(merged.histogram, exact.histogram);
        EXPECT_EQ(merged.summary.count, exact.summary.count);
        EXPECT_EQ(merged.summary.min, exact.summary.min);
        EXPECT_EQ(merged.summary.max, exact.summary.max);
        // Starting from the minimum, each percentile must be no lower than the one before, and the
        // check after the loop closes the chain at the maximum.
        std::uint64_t previous = merged.summary.min;
        // Each entry pairs a per-mille rank with a pointer to the summary's member, so one loop
        // body serves all the percentiles.
        for (const auto& [per_mille, field] : distribution_percentiles) {
            const std::uint64_t estimate = merged.summary.*field;
            // Merging sees only histograms and summaries, so the estimate must share the bucket of
            // the exact percentile but need not equal it.
            EXPECT_EQ(histogram_bucket(estimate), histogram_bucket(exact.summary.*field)) << per_mille;
            std::uint64_t lowest = UINT64_MAX;
            std::uint64_t highest = 0;
            for (const LatencyDistribution& one : series) {
                lowest = std::min(lowest, one.summary.*field);
                highest = std::max(highest, one.summary.*field);
            }
            // These two checks test the premise, not the merge: the exact pooled percentile itself
            // lies between the series' own. The two after them hold the estimate to the same
            // bounds.
            EXPECT_LE(lowest, exact.summary.*field);
            EXPECT_GE(highest, exact.summary.*field);
            EXPECT_LE(lowest, estimate) << per_mille;
            EXPECT_GE(highest, estimate) << per_mille;
            EXPECT_LE(previous, estimate) << per_mille;
            previous = estimate;
        }
        EXPECT_LE(previous, merged.summary.max);
    }
}

// Where the series' own p50s lie far apart, the pooled p50 is estimated within its bucket as if the
// bucket's values spread evenly over it: the k-th of its c values at lower + floor(width × (k − ½) ÷ c).
TEST(MergeDistributions, InterpolatesTheRankWithinItsBucket)
{
    // Both cases pool 200 values, so p50 is rank 100, and the sixty 20s below the bucket leave
    // rank 40 inside it. The fractions are 31.6 and 42.1, giving 64 + 31 = 95 and 64 + 42 = 106.
    // The exact p50 is 100 in both, so these results can come only from the estimate. The series'
    // own p50s are 20 and 200, too far apart to limit it.
    const struct {
        std::vector<CycleCount> first;
        std::vector<CycleCount> second;
        std::uint64_t p50;
    } cases[] = {
        // Rank 100 is the 40th of the 80 values of bucket 64: 64 + floor(64 × 39.5 ÷ 80).
        {values_of({{20, 60}, {100, 40}}), values_of({{100, 40}, {200, 60}}), 95},
        // Rank 100 is the 40th of the 60 values of bucket 64: 64 + floor(64 × 39.5 ÷ 60).
        {values_of({{20, 60}, {100, 40}}), values_of({{100, 20}, {200, 80}}), 106},
    };
    for (const auto& c : cases) {
        const LatencyDistribution merged = merge_distributions(
            std::vector<LatencyDistribution>{distribution_of_values(c.first), distribution_of_values(c.second)});
        EXPECT_EQ(merged.summary.p50, c.p50);
    }
}

// Where the series agree on a percentile, the pooled one is that value exactly.
TEST(MergeDistributions, SeriesThatAgreeGiveTheExactPercentile)
{
    const LatencyDistribution twice = distribution_of_values({70, 80, 90, 100, 110, 120, 130, 140, 150, 3000});
    const LatencyDistribution merged = merge_distributions(std::vector<LatencyDistribution>{twice, twice});
    // Each series has p50 110, so both bounds meet there. Interpolation alone would give 114: rank
    // 10 of the 12 values in bucket 64 is 64 + floor(64 × 9.5 ÷ 12).
    EXPECT_EQ(merged.summary, (DistributionSummary{20, 70, 110, 150, 3000, 3000, 3000}));
    EXPECT_EQ(merged.histogram, (Histogram{{64, 12}, {128, 6}, {2048, 2}}));
}

} // namespace
