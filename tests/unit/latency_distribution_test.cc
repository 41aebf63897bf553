// The summary, histogram, worst operations and lines of a recorded series, and the recording
// arrays themselves.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "latency_distribution.h"
#include "latency_record.h"
#include "memory_fit.h"
#include "processor_placement.h"
#include "program_run.h"
#include "worst_operations.h"

namespace {

constexpr std::uint64_t past_32_bits = (std::uint64_t{1} << 32) + 5;
constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();

// The values 1 to count, last first.
std::vector<CycleCount> descending(std::uint64_t count)
{
    std::vector<CycleCount> values;
    for (std::uint64_t value = count; value >= 1; --value) {
        values.push_back(value);
    }
    return values;
}

TEST(NearestRank, IsTheCeilingOfTheShareAndAtLeastOne)
{
    struct Case {
        std::uint64_t count;
        std::uint64_t per_mille;
        std::uint64_t rank;
    };
    const Case cases[] = {
        {1, 1, 1},
        {999, 1, 1},
        {1000, 1, 1},
        {1001, 1, 2},
        {10, 0, 1},
        {1000, 999, 999},
        {1001, 999, 1000},
        // Counts whose product with the share passes 64 bits.
        {largest, 500, 9'223'372'036'854'775'808u},
        {largest, 999, 18'428'297'329'635'842'064u},
        {largest, 1000, largest},
        {18'446'744'073'709'551'000u, 990, 18'262'276'632'972'455'490u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nearest_rank(c.count, c.per_mille), c.rank) << c.count << " at " << c.per_mille << " per mille";
    }
}

TEST(DistributionOf, NearestRankPercentilesOfTheRecordedValues)
{
    struct Case {
        std::vector<CycleCount> values;
        DistributionSummary summary;
    };
    const Case cases[] = {
        {{7}, {1, 7, 7, 7, 7, 7, 7}},
        {{5, 5, 5, 5}, {4, 5, 5, 5, 5, 5, 5}},
        {{0, 0, 0}, {3, 0, 0, 0, 0, 0, 0}},
        {{1, 0, 0, 0}, {4, 0, 0, 1, 1, 1, 1}},
        // Ranks 1, 2, 2, 2: p50 is the smallest value with at least half at or below it.
        {{9, 3}, {2, 3, 3, 9, 9, 9, 9}},
        {{past_32_bits, 2, largest}, {3, 2, past_32_bits, largest, largest, largest, largest}},
        // Ranks 5, 9, 10, 10.
        {descending(10), {10, 1, 5, 9, 10, 10, 10}},
        // Ranks 8, 14.4, 15.84, 15.984: the next whole rank, 15 for p90, not the nearest.
        {descending(16), {16, 1, 8, 15, 16, 16, 16}},
        // Ranks 500, 900, 990, 999 exactly, and just past them with one value more.
        {descending(1000), {1000, 1, 500, 900, 990, 999, 1000}},
        {descending(1001), {1001, 1, 501, 901, 991, 1000, 1001}},
        // Duplicates on both sides of a rank.
        {{4, 4, 4, 4, 4, 4, 4, 4, 4, 80}, {10, 4, 4, 4, 80, 80, 80}},
    };
    for (const Case& c : cases) {
        std::vector<CycleCount> values = c.values;
        EXPECT_EQ(distribution_of(values).summary, c.summary) << testing::PrintToString(c.values);
    }
}

TEST(HistogramBucket, ValuesBelow256AloneAbove128BucketsPerPowerOfTwo)
{
    const struct {
        CycleCount value;
        std::uint64_t bucket;
        std::uint64_t width;
    } cases[] = {
        {0, 0, 1},
        {1, 1, 1},
        {3, 3, 1},
        {255, 255, 1},
        {256, 256, 2},
        {257, 256, 2},
        {258, 258, 2},
        {511, 510, 2},
        {512, 512, 4},
        {515, 512, 4},
        {516, 516, 4},
        {9310, 9280, 64},
        {9343, 9280, 64},
        {9344, 9344, 64},
        {16383, 16320, 64},
        {16384, 16384, 128},
        {(std::uint64_t{1} << 32) - 1, 0xff00'0000, std::uint64_t{1} << 24},
        {std::uint64_t{1} << 32, std::uint64_t{1} << 32, std::uint64_t{1} << 25},
        {past_32_bits, std::uint64_t{1} << 32, std::uint64_t{1} << 25},
        {largest, 0xff00'0000'0000'0000, std::uint64_t{1} << 56},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(histogram_bucket(c.value), c.bucket) << c.value;
        EXPECT_EQ(histogram_bucket_width(c.value), c.width) << c.value;
    }
    std::vector<CycleCount> values = {8, 7, 4, 3, 2, 1, 0, 0, 15, 16, 301, 300, 302};
    EXPECT_EQ(
        distribution_of(values).histogram,
        (Histogram{{0, 2}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {7, 1}, {8, 1}, {15, 1}, {16, 1}, {300, 2}, {302, 1}}));
}

// Each value lies in its bucket, a bucket's lower bound is its own bucket's, the buckets follow one
// another without a gap, and a bucket of several values is at most 1/128 of its lower bound wide:
// every value below 2^17, and above it the neighbours of every power of two and of its second bucket.
TEST(HistogramBucket, BucketsTileTheValuesAndKeepTheirWidthBound)
{
    std::vector<CycleCount> values;
    for (CycleCount value = 0; value < (CycleCount{1} << 17); ++value) {
        values.push_back(value);
    }
    for (int bit = 17; bit < 64; ++bit) {
        for (const CycleCount boundary :
             {CycleCount{1} << bit, (CycleCount{1} << bit) + (CycleCount{1} << (bit - 7))}) {
            values.insert(values.end(), {boundary - 2, boundary - 1, boundary, boundary + 1});
        }
    }
    values.push_back(largest);
    for (const CycleCount value : values) {
        const std::uint64_t bucket = histogram_bucket(value);
        const std::uint64_t width = histogram_bucket_width(bucket);
        ASSERT_LE(bucket, value);
        ASSERT_LE(value - bucket, width - 1) << value;
        ASSERT_EQ(histogram_bucket(bucket), bucket) << value;
        ASSERT_EQ(histogram_bucket_width(value), width) << value;
        ASSERT_TRUE(width == 1 || width * histogram_buckets_per_power_of_two <= bucket) << value;
        if (value != largest) {
            // The next bucket begins right after this one's last value.
            const std::uint64_t next = histogram_bucket(bucket + width);
            ASSERT_EQ(next, bucket + width) << value;
        }
    }
}

TEST(DistributionLines, WriteBothLinesToTheCharacter)
{
    std::vector<CycleCount> values = {past_32_bits, 0, 3, 1, 1};
    EXPECT_EQ(distribution_lines("2", distribution_of(values)),
              "2\t: distribution - count 5; min 0; p50 1; p90 4294967301; p99 4294967301; p99.9 4294967301; "
              "max 4294967301\n"
              "2\t: histogram - 0:1 1:2 3:1 4294967296:1\n");
}

// A series of no values (a sigpong process that never waits) still says so in two lines.
TEST(DistributionLines, NoValuesGiveZerosAndAHistogramWithoutBuckets)
{
    std::vector<CycleCount> none;
    EXPECT_EQ(distribution_lines("41 -> 42", distribution_of(none)),
              "41 -> 42\t: distribution - count 0; min 0; p50 0; p90 0; p99 0; p99.9 0; max 0\n"
              "41 -> 42\t: histogram -\n");
}

// Each array of a series (cycles, and with -W starts and processors) in slots that share no cache
// line with the next series' array.
TEST(LatencyRecords, SeriesLieInSlotsOfTheirOwn)
{
    const std::vector<int> allowed = allowed_processors();
    for (const std::uint64_t worst_count : {std::uint64_t{0}, std::uint64_t{2}}) {
        LatencyRecords records = create_latency_records(3, 5, worst_count);
        ASSERT_EQ(records.threads, 3u);
        for (std::uint64_t thread = 0; thread < 3; ++thread) {
            LatencySeries& series = records.series[thread];
            EXPECT_TRUE(series.values().empty());
            EXPECT_EQ(series.starts != nullptr, worst_count > 0);
            EXPECT_EQ(series.processors != nullptr, worst_count > 0);
            for (CycleCount value = 0; value < 5; ++value) {
                record_latency(series, thread * 100 + value, thread * 1000 + value);
            }
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&series) % cache_line_bytes, 0u);
        }
        for (std::uint64_t thread = 0; thread < 3; ++thread) {
            const LatencySeries& series = records.series[thread];
            const std::span<CycleCount> values = series.values();
            EXPECT_EQ(std::vector<CycleCount>(values.begin(), values.end()),
                      (std::vector<CycleCount>{thread * 100, thread * 100 + 1, thread * 100 + 2, thread * 100 + 3,
                                               thread * 100 + 4}));
            for (std::uint64_t slot = 0; worst_count > 0 && slot < 5; ++slot) {
                EXPECT_EQ(series.starts[slot], thread * 1000 + slot);
                EXPECT_NE(std::find(allowed.begin(), allowed.end(), static_cast<int>(series.processors[slot])),
                          allowed.end())
                    << series.processors[slot];
            }
            if (thread == 0) {
                continue;
            }
            // The last byte of one series' array and the first of the next never share a cache line.
            const auto apart = [](const void* previous_end, const void* begin) {
                return (reinterpret_cast<std::uintptr_t>(previous_end) - 1) / cache_line_bytes !=
                       reinterpret_cast<std::uintptr_t>(begin) / cache_line_bytes;
            };
            const LatencySeries& previous = records.series[thread - 1];
            EXPECT_TRUE(apart(previous.end, series.begin));
            if (worst_count > 0) {
                EXPECT_TRUE(apart(previous.starts + 5, series.starts));
                EXPECT_TRUE(apart(previous.processors + 5, series.processors));
            }
        }
    }
}

long minor_page_faults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Record the values 0 to count − 1. One copy of the code, not inlined, for the run measured and for
// the one before it that faults in its code and constants.
[[gnu::noinline]] void record_values(LatencySeries& series, CycleCount count)
{
    for (CycleCount value = 0; value < count; ++value) {
        record_latency(series, value, value);
    }
}

// Fill a series of 200000 values (about 400 pages) and count the page faults meanwhile.
long page_faults_while_recording(LatencySeries& series)
{
    // A forked child faults in the program's read-only pages again at their first use, the
    // recording loop's vector constants in an -O3 build among them: a run on a scratch series
    // comes first.
    CycleCount scratch_values[64];
    LatencySeries scratch{scratch_values, scratch_values};
    record_values(scratch, std::size(scratch_values));
    // A first reading, whose result lands on a stack page that a fork may have left to be copied.
    minor_page_faults();
    const long before = minor_page_faults();
    record_values(series, 200'000);
    return minor_page_faults() - before;
}

// Whether each run recorded without a page fault, on fresh records: the first after creation, then
// one in a forked child and one in the parent after the fork (where the pages of both processes are
// copied at their first store), each once it has touched the records again.
std::array<bool, 3> fault_free_runs(std::uint64_t worst_count)
{
    LatencyRecords records = create_latency_records(1, 200'000, worst_count);
    LatencySeries& series = records.series[0];
    const bool after_creation = page_faults_while_recording(series) == 0;
    const ProgramRun child = run_in_child([&records, &series] {
        touch_latency_records(records);
        std::exit(page_faults_while_recording(series) == 0 ? 0 : 3);
    });
    touch_latency_records(records);
    const bool in_parent = page_faults_while_recording(series) == 0;
    return {after_creation, child.exit_status == 0, in_parent};
}

// No page fault may fall inside a measured run; with -W neither in the starts and processors. A
// record left to fault faults in every try, while a fault of the system's own (memory reclaim, a
// sanitizer's shadow pages) falls on one now and then: each run gets three tries.
TEST(LatencyRecords, RecordingTakesNoPageFault)
{
    for (const std::uint64_t worst_count : {std::uint64_t{0}, std::uint64_t{1}}) {
        std::array<bool, 3> clean = {false, false, false};
        for (int attempt = 0; attempt < 3 && !(clean[0] && clean[1] && clean[2]); ++attempt) {
            const std::array<bool, 3> now = fault_free_runs(worst_count);
            for (size_t run = 0; run < clean.size(); ++run) {
                clean[run] = clean[run] || now[run];
            }
        }
        EXPECT_TRUE(clean[0]) << "after creation, -W " << worst_count;
        EXPECT_TRUE(clean[1]) << "in the forked child, -W " << worst_count;
        EXPECT_TRUE(clean[2]) << "in the parent after the fork, -W " << worst_count;
    }
}

TEST(LatencyRecords, SizesThatCannotBeHadAreRefused)
{
    for (const auto& [threads, operations] :
         {std::pair<std::uint64_t, std::uint64_t>{2, std::uint64_t{1} << 62}, {2147483647, 2147483647}, {3, largest}}) {
        // Copies of their own: a structured binding cannot be captured before clang 16.
        const ProgramRun run =
            run_in_child([threads = threads, operations = operations] { create_latency_records(threads, operations); });
        EXPECT_EQ(run.out, "distribution allocation\n") << threads << " × " << operations;
        EXPECT_EQ(run.exit_status, 1);
    }
    // With -W an operation takes 20 bytes where it took 8: memory ÷ 10 operations would fit
    // without, not with.
    const std::uint64_t operations = physical_memory_bytes() / 10;
    ASSERT_GT(operations, 0u) << "the machine's memory cannot be told";
    const ProgramRun run = run_in_child([operations] { create_latency_records(1, operations, 1); });
    EXPECT_EQ(run.out, "distribution allocation\n") << operations;
    EXPECT_EQ(run.exit_status, 1);
}

// Threads finishing together: the distribution lines follow in the order the result lines were written.
TEST(LatencyRecords, DistributionLinesFollowTheOrderOfTheResultLines)
{
    constexpr std::uint64_t threads = 8;
    const ProgramRun run = run_in_child([] {
        LatencyRecords records = create_latency_records(threads, 1);
        std::vector<std::thread> writers;
        for (std::uint64_t thread = 0; thread < threads; ++thread) {
            writers.emplace_back([&records, thread] {
                record_latency(records.series[thread], thread, 0);
                print_noted_result_line(records, thread, std::to_string(thread + 2), "; on test - ", thread, thread);
            });
        }
        for (std::thread& writer : writers) {
            writer.join();
        }
        print_noted_distributions(records);
    });
    const std::vector<std::string> lines = split_lines(run.out);
    ASSERT_EQ(lines.size(), 3 * threads) << run.out;
    std::set<std::string> identities;
    for (std::uint64_t line = 0; line < threads; ++line) {
        const std::string identity = lines[line].substr(0, lines[line].find('\t'));
        identities.insert(identity);
        const std::string value = std::to_string(std::stoull(identity) - 2);
        EXPECT_EQ(lines[line], identity + "\t: cycles - " + value + "; on test - " + value);
        EXPECT_EQ(lines[threads + 2 * line].substr(0, lines[threads + 2 * line].find(";")),
                  identity + "\t: distribution - count 1");
        EXPECT_TRUE(lines[threads + 2 * line + 1].starts_with(identity + "\t: histogram - ")) << run.out;
    }
    EXPECT_EQ(identities.size(), threads);
}

// The worst lines follow their identity's histogram line, chosen from the values in the order
// recorded, each with its own start and processor.
TEST(LatencyRecords, WorstLinesFollowTheirDistributionLines)
{
    const ProgramRun run = run_in_child([] {
        LatencyRecords records = create_latency_records(2, 4, 2);
        const CycleCount values[][4] = {{30, 70, 10, 70}, {5, 0, 0, 0}};
        for (std::uint64_t thread = 0; thread < 2; ++thread) {
            for (std::uint64_t slot = 0; slot < 4; ++slot) {
                record_latency(records.series[thread], values[thread][slot], 1000 * thread + slot);
                records.series[thread].processors[slot] = static_cast<std::uint32_t>(slot + 3);
            }
        }
        print_series_lines(records, 1, "3");
        print_series_lines(records, 0, "2");
    });
    EXPECT_EQ(run.out, "3\t: distribution - count 4; min 0; p50 0; p90 5; p99 5; p99.9 5; max 5\n"
                       "3\t: histogram - 0:3 5:1\n"
                       "3\t: worst - cycles 5; start 1000; cpu 3\n"
                       "3\t: worst - cycles 0; start 1001; cpu 4\n"
                       "2\t: distribution - count 4; min 10; p50 30; p90 70; p99 70; p99.9 70; max 70\n"
                       "2\t: histogram - 10:1 30:1 70:2\n"
                       "2\t: worst - cycles 70; start 1; cpu 4\n"
                       "2\t: worst - cycles 70; start 3; cpu 6\n");
    EXPECT_EQ(run.exit_status, 0);
}

TEST(WorstOperations, LongestFirstTheEarlierOfEqualOnesFirst)
{
    struct Case {
        std::vector<CycleCount> values;
        std::uint64_t count;
        std::vector<std::uint64_t> positions;
    };
    const Case cases[] = {
        {{}, 3, {}},
        {{4, 9, 1}, 0, {}},
        {{4, 9, 1}, 1, {1}},
        {{4, 9, 1}, 2, {1, 0}},
        {{4, 9, 1}, 3, {1, 0, 2}},
        {{4, 9, 1}, 2147483647, {1, 0, 2}},
        {{7, 7, 7, 7}, 2, {0, 1}},
        {{1, 5, 3, 5, 5, 2}, 4, {1, 3, 4, 2}},
        {{0, largest, 0, largest}, 3, {1, 3, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(longest_positions(c.values, c.count), c.positions)
            << testing::PrintToString(c.values) << " count " << c.count;
    }
}

TEST(WorstOperations, LineToTheCharacter)
{
    EXPECT_EQ(worst_operation_line("2", {past_32_bits, largest, 14}),
              "2\t: worst - cycles 4294967301; start 18446744073709551615; cpu 14\n");
    EXPECT_EQ(worst_operation_line("12 -> 13", {0, 0, 0}), "12 -> 13\t: worst - cycles 0; start 0; cpu 0\n");
}

TEST(LatencyRecords, WithoutSeriesAResultLineIsOnlyPrinted)
{
    const ProgramRun run = run_in_child([] {
        LatencyRecords records;
        print_noted_result_line(records, 0, "2", "; on test - ", 10, 5);
        print_noted_distributions(records);
        std::exit(records.result_lines.empty() ? 0 : 3);
    });
    EXPECT_EQ(run.out, "2\t: cycles - 10; on test - 5\n");
    EXPECT_EQ(run.exit_status, 0);
}

} // namespace
