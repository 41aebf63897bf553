// The summary, histogram and lines of a recorded series, and the recording arrays themselves.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "latency_distribution.h"
#include "latency_record.h"
#include "program_run.h"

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

TEST(HistogramBucket, PowersOfTwoAtTheirBoundaries)
{
    const std::pair<CycleCount, std::uint64_t> cases[] = {
        {0, 0},
        {1, 1},
        {2, 2},
        {3, 2},
        {4, 4},
        {7, 4},
        {8, 8},
        {1023, 512},
        {1024, 1024},
        {(std::uint64_t{1} << 32) - 1, std::uint64_t{1} << 31},
        {std::uint64_t{1} << 32, std::uint64_t{1} << 32},
        {past_32_bits, std::uint64_t{1} << 32},
        {largest, std::uint64_t{1} << 63},
    };
    for (const auto& [value, bucket] : cases) {
        EXPECT_EQ(histogram_bucket(value), bucket) << value;
    }
    std::vector<CycleCount> values = {8, 7, 4, 3, 2, 1, 0, 0, 15, 16};
    EXPECT_EQ(distribution_of(values).histogram, (Histogram{{0, 2}, {1, 1}, {2, 2}, {4, 2}, {8, 2}, {16, 1}}));
}

TEST(DistributionLines, WriteBothLinesToTheCharacter)
{
    std::vector<CycleCount> values = {past_32_bits, 0, 3, 1, 1};
    EXPECT_EQ(distribution_lines("2", distribution_of(values)),
              "2\t: distribution - count 5; min 0; p50 1; p90 4294967301; p99 4294967301; p99.9 4294967301; "
              "max 4294967301\n"
              "2\t: histogram - 0:1 1:2 2:1 4294967296:1\n");
}

// A series of no values (a sigpong process that never waits) still says so in two lines.
TEST(DistributionLines, NoValuesGiveZerosAndAHistogramWithoutBuckets)
{
    std::vector<CycleCount> none;
    EXPECT_EQ(distribution_lines("41 -> 42", distribution_of(none)),
              "41 -> 42\t: distribution - count 0; min 0; p50 0; p90 0; p99 0; p99.9 0; max 0\n"
              "41 -> 42\t: histogram -\n");
}

TEST(LatencyRecords, SeriesLieInSlotsOfTheirOwn)
{
    LatencyRecords records = create_latency_records(3, 5);
    ASSERT_EQ(records.threads, 3u);
    for (std::uint64_t thread = 0; thread < 3; ++thread) {
        LatencySeries& series = records.series[thread];
        EXPECT_TRUE(series.values().empty());
        for (CycleCount value = 0; value < 5; ++value) {
            record_latency(series, thread * 100 + value);
        }
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&series) % cache_line_bytes, 0u);
    }
    for (std::uint64_t thread = 0; thread < 3; ++thread) {
        const std::span<CycleCount> values = records.series[thread].values();
        EXPECT_EQ(std::vector<CycleCount>(values.begin(), values.end()),
                  (std::vector<CycleCount>{thread * 100, thread * 100 + 1, thread * 100 + 2, thread * 100 + 3,
                                           thread * 100 + 4}));
        if (thread > 0) {
            // The last byte of one series and the first of the next never share a cache line.
            const auto previous_end = reinterpret_cast<std::uintptr_t>(records.series[thread - 1].end) - 1;
            const auto begin = reinterpret_cast<std::uintptr_t>(records.series[thread].begin);
            EXPECT_NE(previous_end / cache_line_bytes, begin / cache_line_bytes);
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
        record_latency(series, value);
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

// No page fault may fall inside a measured run: not after creation, nor after a fork (where the
// pages of both processes are copied at their first store) once each has touched the records again.
TEST(LatencyRecords, RecordingTakesNoPageFault)
{
    LatencyRecords records = create_latency_records(1, 200'000);
    LatencySeries& series = records.series[0];
    EXPECT_EQ(page_faults_while_recording(series), 0);
    const ProgramRun child = run_in_child([&records, &series] {
        touch_latency_records(records);
        std::exit(page_faults_while_recording(series) == 0 ? 0 : 3);
    });
    EXPECT_EQ(child.exit_status, 0);
    touch_latency_records(records);
    EXPECT_EQ(page_faults_while_recording(series), 0);
}

TEST(LatencyRecords, SizesThatCannotBeHadAreRefused)
{
    for (const auto& [threads, operations] : {std::pair<std::uint64_t, std::uint64_t>{2, std::uint64_t{1} << 62},
                                             {2147483647, 2147483647},
                                             {3, largest}}) {
        // Copies of their own: a structured binding cannot be captured before clang 16.
        const ProgramRun run = run_in_child([threads = threads, operations = operations] {
            create_latency_records(threads, operations);
        });
        EXPECT_EQ(run.out, "distribution allocation\n") << threads << " × " << operations;
        EXPECT_EQ(run.exit_status, 1);
    }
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
                record_latency(records.series[thread], thread);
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
