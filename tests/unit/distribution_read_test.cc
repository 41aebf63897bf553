// Reading the distribution, histogram and worst lines back, and pooling the distributions of several series.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "aggregate.h"
#include "distribution_merge.h"
#include "latency_distribution.h"
#include "output_parse.h"
#include "recorded_operations.h"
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
    const std::vector<std::vector<CycleCount>> series = {{},
                                                         {0},
                                                         {7, 7, 7},
                                                         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                                                         {(std::uint64_t{1} << 40) + 3, 1, 0, 65, 64, 63},
                                                         {255, 256, 257, 258, 9310, 9343, 9344, 12593, 23177, 24667}};
    for (const std::vector<CycleCount>& values : series) {
        const LatencyDistribution written = distribution_of_values(values);
        const ParsedOutput parsed = parse_output(distribution_lines("12 -> 13", written), false);
        ASSERT_EQ(parsed.distributions.size(), 1u) << distribution_lines("12 -> 13", written);
        EXPECT_EQ(parsed.distributions[0], (ParsedDistribution{"12 -> 13", written}));
        EXPECT_TRUE(parsed.unrecognised.empty());
    }
}

TEST(ParseDistributionLines, RefuseLinesOfAnotherForm)
{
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
    const char* histogram_lines[] = {
        "2\t: histogram - ",
        "2\t: histogram - 1:2 ",
        "2\t: histogram - 4:2 2:1",
        "2\t: histogram - 2:1 2:1",
        "2\t: histogram - 2:0",
        "2\t: histogram - 2:1  4:1",
        "2\t: histogram - 2",
        "\t: histogram -",
        "2\t: histogram - 2:x",
        // Values inside a bucket rather than its lower bound: 257 in 256's, 9311 in 9280's.
        "2\t: histogram - 257:2",
        "2\t: histogram - 3:1 9311:1",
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
                            "3\t: histogram - 4:1 6:1\n"
                            "2\t: distribution - count 2; min 3; p50 3; p90 5; p99 5; p99.9 5; max 5\n"
                            "2\t: histogram - 3:1 5:1\n";
    const ParsedOutput parsed = parse_output(out, true);
    EXPECT_EQ(parsed.results.size(), 2u);
    EXPECT_EQ(parsed.trace, "2323");
    EXPECT_TRUE(parsed.unrecognised.empty()) << parsed.unrecognised.front();
    EXPECT_EQ(parsed.distributions,
              (std::vector<ParsedDistribution>{{"3", {{2, 4, 4, 6, 6, 6, 6}, {{4, 1}, {6, 1}}}},
                                               {"2", {{2, 3, 3, 5, 5, 5, 5}, {{3, 1}, {5, 1}}}}}));

    // Only the line right before the distributions is the trace.
    const ParsedOutput misplaced = parse_output("2332\n" + out, true);
    EXPECT_EQ(misplaced.trace, "2323");
    EXPECT_EQ(misplaced.unrecognised, (std::vector<std::string>{"2332"}));
}

TEST(ParseOutput, ADistributionWithoutItsOwnMatchingHistogramIsUnrecognised)
{
    const std::string distribution = "2\t: distribution - count 2; min 3; p50 3; p90 5; p99 5; p99.9 5; max 5";
    const std::string cases[] = {
        distribution,                                // alone
        distribution + "\n3\t: histogram - 3:1 5:1", // another identity's
        distribution + "\n2\t: histogram - 3:1",     // counts that do not add up
        distribution + "\n2\t: histogram - 3:1 6:1", // the maximum outside the last bucket
        distribution + "\n2\t: histogram - 2:1 5:1", // the minimum outside the first bucket
        "2\t: histogram - 3:1 5:1\n" + distribution, // before it
    };
    for (const std::string& out : cases) {
        const ParsedOutput parsed = parse_output(out, false);
        EXPECT_TRUE(parsed.distributions.empty()) << out;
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
                            "3\t: histogram - 4:1 6:1\n"
                            "3\t: worst - cycles 6; start 100; cpu 2\n"
                            "2\t: distribution - count 2; min 3; p50 3; p90 5; p99 5; p99.9 5; max 5\n"
                            "2\t: histogram - 3:1 5:1\n"
                            "2\t: worst - cycles 5; start 90; cpu 3\n"
                            "2\t: worst - cycles 3; start 80; cpu 3\n";
    const ParsedOutput parsed = parse_output(out, true);
    EXPECT_TRUE(parsed.unrecognised.empty()) << parsed.unrecognised.front();
    EXPECT_EQ(parsed.trace, "2323");
    EXPECT_EQ(parsed.distributions.size(), 2u);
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
// each percentile at or above the exact one within its bucket, and between the series' own.
TEST(MergeDistributions, PoolsExactlyWhereItCanAndBoundsThePercentiles)
{
    const std::vector<std::vector<CycleCount>> cases[] = {
        {{40, 41, 42, 43, 44, 45, 46, 47, 48, 49}, {30, 60, 61, 62, 63, 5000}},
        {{1, 1, 1, 1}, {100, 200, 300}, {0, 70000, 1u << 20}},
        {std::vector<CycleCount>(1000, 64), std::vector<CycleCount>(1000, 65)},
        {std::vector<CycleCount>(997, 33), {34, 35, 9000}, std::vector<CycleCount>(500, 120)},
        {std::vector<CycleCount>(600, 9300), std::vector<CycleCount>(400, 9343), {9281, 9282, 9290, 40000}},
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
        std::uint64_t previous = merged.summary.min;
        for (const auto& [per_mille, field] : distribution_percentiles) {
            const std::uint64_t estimate = merged.summary.*field;
            EXPECT_EQ(histogram_bucket(estimate), histogram_bucket(exact.summary.*field)) << per_mille;
            EXPECT_GE(estimate, exact.summary.*field) << per_mille;
            std::uint64_t lowest = UINT64_MAX;
            std::uint64_t highest = 0;
            for (const LatencyDistribution& one : series) {
                lowest = std::min(lowest, one.summary.*field);
                highest = std::max(highest, one.summary.*field);
            }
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

// Where the series' own percentiles lie apart, the pooled one is the largest value of the bucket
// that holds its rank in the pooled histogram, or the largest of the series' own where that is less.
TEST(MergeDistributions, TakesTheTopOfTheBucketThatHoldsTheRank)
{
    const struct {
        std::vector<CycleCount> first;
        std::vector<CycleCount> second;
        std::uint64_t p50;
    } cases[] = {
        // Rank 100 is the last 1000, in the bucket 1000 to 1003; the series' p50s are 300 and 2000.
        {values_of({{300, 60}, {1000, 40}}), values_of({{1002, 40}, {2000, 60}}), 1003},
        // Rank 100 is the last 1001, in the same bucket; the series' p50s are 1000 and 1001.
        {values_of({{1000, 50}, {5000, 50}}), values_of({{1001, 50}, {5000, 50}}), 1001},
        // Below 256 every value has a bucket of its own: rank 100 is the last 100 exactly.
        {values_of({{20, 60}, {100, 40}}), values_of({{101, 40}, {200, 60}}), 100},
    };
    for (const auto& c : cases) {
        const LatencyDistribution merged = merge_distributions(
            std::vector<LatencyDistribution>{distribution_of_values(c.first), distribution_of_values(c.second)});
        EXPECT_EQ(merged.summary.p50, c.p50);
    }
}

// Where the series agree on a percentile, the pooled one is that value exactly, even inside a
// bucket of several values.
TEST(MergeDistributions, SeriesThatAgreeGiveTheExactPercentile)
{
    const LatencyDistribution twice =
        distribution_of_values({700, 800, 900, 1000, 1100, 1200, 1300, 1400, 1500, 30000});
    const LatencyDistribution merged = merge_distributions(std::vector<LatencyDistribution>{twice, twice});
    EXPECT_EQ(merged.summary, (DistributionSummary{20, 700, 1100, 1500, 30000, 30000, 30000}));
    EXPECT_EQ(merged.histogram, (Histogram{{700, 2},
                                           {800, 2},
                                           {900, 2},
                                           {1000, 2},
                                           {1096, 2},
                                           {1200, 2},
                                           {1296, 2},
                                           {1400, 2},
                                           {1496, 2},
                                           {29952, 2}}));
}

// A program's runs pooled as the runner pools them: each run's threads into the run's distribution
// (as a run is judged), the runs into the program's (its aggregate). Every pooled percentile, the
// program's and each run's, lies at or above the exact one of the operations it pools, by at most
// pooled_percentile_error of it.
TEST(PooledPercentiles, LieWithinTheirBoundAboveTheExactOnesOfEveryOperation)
{
    struct Run {
        CycleCount p50; // of each thread's operations, and so of the run's
        double spread;
        double tail_share;
    };
    const struct {
        const char* what;
        std::size_t threads;
        std::size_t operations; // per thread
        std::vector<Run> runs;
    } cases[] = {
        // yieldtime's and semring's runs as measured, whose p50s lie in one power of two: a linear
        // estimate within it put their pooled p50s at 12312 and 24661.
        {"yieldtime",
         2,
         5000,
         {{9310, 0.05, 0.01}, {9408, 0.05, 0.01}, {9506, 0.08, 0.01}, {10143, 0.1, 0.02}, {12593, 0.1, 0.01}}},
        {"semring", 3, 3000, {{23177, 0.06, 0.02}, {22834, 0.06, 0.02}, {24667, 0.1, 0.03}}},
        {"lock programs", 2, 10000, {{25, 0.3, 0.01}, {37, 0.3, 0.02}, {26, 0.5, 0.05}}},
        {"runs far apart", 2, 2000, {{1000, 0.02, 0}, {100000, 0.02, 0}}},
        {"a heavy tail", 2, 4000, {{3000, 0.2, 0.3}, {5000, 0.4, 0.15}}},
        {"one value", 2, 100, {{9310, 0, 0}, {9310, 0, 0}}},
    };
    std::uint64_t seed = 0;
    for (const auto& c : cases) {
        std::vector<RunRecord> runs;
        std::vector<std::vector<CycleCount>> run_values;
        std::vector<CycleCount> every_value;
        for (const Run& run : c.runs) {
            std::vector<LatencyDistribution> threads;
            run_values.emplace_back();
            for (std::size_t thread = 0; thread < c.threads; ++thread) {
                std::vector<CycleCount> values =
                    recorded_operations(++seed, c.operations, run.p50, run.spread, run.tail_share);
                run_values.back().insert(run_values.back().end(), values.begin(), values.end());
                threads.push_back(distribution_of(values));
            }
            every_value.insert(every_value.end(), run_values.back().begin(), run_values.back().end());
            const LatencyDistribution pooled = merge_distributions(threads);
            RunRecord record;
            record.distribution = pooled.summary;
            record.histogram = pooled.histogram;
            EXPECT_EQ(pooled.summary.p50, run.p50) << c.what;
            runs.push_back(record);
        }
        const ProgramAggregate aggregate = aggregate_runs(runs, static_cast<int>(c.operations), 1'000'000'000);
        ASSERT_TRUE(aggregate.distribution) << c.what;
        const auto expect_within_bound = [&](const DistributionSummary& pooled, const std::vector<CycleCount>& values,
                                             const std::string& what) {
            EXPECT_EQ(pooled.count, values.size()) << what;
            EXPECT_EQ(pooled.min, exact_percentile(values, 0)) << what;
            EXPECT_EQ(pooled.max, exact_percentile(values, 1000)) << what;
            for (const auto& [per_mille, field] : distribution_percentiles) {
                const CycleCount exact = exact_percentile(values, per_mille);
                const std::string where = what + " at " + std::to_string(per_mille) + " per mille";
                EXPECT_GE(pooled.*field, exact) << where;
                EXPECT_LE(static_cast<double>(pooled.*field - exact), pooled_percentile_error * exact) << where;
                EXPECT_LE(static_cast<double>(pooled.*field - exact), 0.01 * exact) << where;
            }
        };
        expect_within_bound(*aggregate.distribution, every_value, c.what);
        for (std::size_t run = 0; run < runs.size(); ++run) {
            expect_within_bound(*runs[run].distribution, run_values[run],
                                std::string(c.what) + " run " + std::to_string(run + 1));
        }
    }
}

// The trimmed average of a run is the mean of its operations up to its p90's rank: exact where the
// buckets are one value wide (below 256 cycles), within half a bucket's width above; waits up to a
// tenth of the operations, which move the whole mean, leave it.
TEST(TrimmedAverage, IsTheMeanOfTheFastest90PercentOfTheRunsOperations)
{
    const struct {
        const char* what;
        std::vector<CycleCount> values;
        double bound; // relative
    } cases[] = {
        {"a lock program's, within the counter's step", values_of({{1, 158}, {26, 840}, {52, 1}, {78, 1}}), 0},
        {"a lock program's with ten waits", values_of({{1, 160}, {26, 830}, {150'000'000, 10}}), 0},
        {"the p90's rank inside a bucket", values_of({{20, 850}, {200, 100}, {255, 50}}), 0},
        {"a run with a tenth of its operations waiting", values_of({{1, 100}, {26, 790}, {400, 110}}), 1.0 / 512},
        {"fewer than a hundred operations: all of them", values_of({{3, 5}, {40, 2}}), 0},
        {"wide buckets", recorded_operations(7, 20000, 35000, 0.1, 0.02), 1.0 / 512},
    };
    for (const auto& c : cases) {
        std::vector<CycleCount> sorted = c.values;
        std::sort(sorted.begin(), sorted.end());
        const std::uint64_t taken = nearest_rank(sorted.size(), trimmed_per_mille);
        double exact = 0;
        for (std::uint64_t i = 0; i < taken; ++i) {
            exact += static_cast<double>(sorted[i]);
        }
        exact /= static_cast<double>(taken);
        RunRecord run;
        run.histogram = distribution_of(sorted).histogram;
        const std::optional<double> trimmed = trimmed_average(run);
        ASSERT_TRUE(trimmed) << c.what;
        EXPECT_NEAR(*trimmed, exact, c.bound * exact + 1e-9) << c.what;
    }
    RunRecord older;
    older.histogram = distribution_of_values({10, 20}).histogram;
    older.histogram_layout = HistogramLayout::power_of_two;
    EXPECT_FALSE(trimmed_average(older)) << "a power-of-two histogram's buckets hold no value to average";
    EXPECT_FALSE(trimmed_average(RunRecord{})) << "no histogram";
}

} // namespace
