// The Wilcoxon signed-rank test against SciPy, the signed-rank interval against an enumeration of
// every sign pattern, and the false-alarm rate of a session that looks at its pairs several times.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "paired_statistics.h"
#include "program_run.h"
#include "run_noise.h"

namespace {

// The interpreter that has SciPy: the python3 on PATH may be another one.
const std::string system_python = "/usr/bin/python3";

// The sample shifted by a constant.
std::vector<double> shifted(std::vector<double> values, double shift)
{
    for (double& value : values) {
        value += shift;
    }
    return values;
}

struct WilcoxonCase {
    const char* name;
    std::vector<double> differences;
};

// SciPy takes the exact distribution up to 50 differences unless one is zero; tied magnitudes keep it.
const WilcoxonCase wilcoxon_cases[] = {
    {"exact: the SciPy documentation's example", {6, 8, 14, 16, 23, 24, 28, 29, 41, -48, 49, 56, 60, -67, 75}},
    {"exact: one difference", {0.5}},
    {"exact: two differences, the rank sum at the centre", {1, -2}},
    {"exact: six differences, all positive", {1, 2, 3, 4, 5, 6}},
    {"exact: tied magnitudes", {1, -1, 2, 3, -3, 4, 5}},
    {"exact: tied magnitudes, a half rank sum cut down", {1, -1, 2, 3}},
    {"exact: the same, mirrored", {-1, 1, -2, -3}},
    {"exact: every magnitude tied", {1, 1, 1, -1, 1}},
    {"exact: log ratios of a 3 % slowdown", shifted(RunNoise(1).differences(12), 0.03)},
    {"exact: 50 differences", shifted(RunNoise(2).differences(50), 0.01)},
    {"normal: 51 differences", shifted(RunNoise(3).differences(51), 0.01)},
    {"normal: 200 differences of the same build", RunNoise(4).differences(200)},
    {"normal: zeros, even among few differences", {0, 1, 2, -3, 4, 5, 0}},
    {"normal: zeros and tied magnitudes", {0, 0, 1, 1, -1, 2, 2, 3, -3, 4, 4, 4}},
    {"normal: one zero among ten", {0, 0.011, -0.004, 0.023, 0.007, -0.016, 0.031, 0.002, 0.019, -0.008}},
};

// The figures one per line, each written so that Python reads back the same double.
std::string lines_of_numbers(const std::vector<std::vector<double>>& samples)
{
    std::string text;
    for (const std::vector<double>& sample : samples) {
        for (const double value : sample) {
            char number[32];
            std::snprintf(number, sizeof number, "%.17g ", value);
            text += number;
        }
        text += '\n';
    }
    return text;
}

TEST(PairedStatistics, WilcoxonMatchesSciPy)
{
    if (access(system_python.c_str(), X_OK) != 0) {
        GTEST_SKIP() << "needs " << system_python << " with SciPy (python3-scipy)";
    }
    const ProgramRun version = run_program({system_python, "-c", "import scipy; print(scipy.__version__)"});
    if (version.exit_status != 0) {
        GTEST_SKIP() << "needs SciPy (python3-scipy) for " << system_python << ": " << version.err;
    }
    // Later releases changed how ties choose the method.
    if (version.out.rfind("1.10.", 0) != 0) {
        GTEST_SKIP() << "the test matches SciPy 1.10, this is SciPy " << version.out;
    }
    std::vector<std::vector<double>> samples;
    for (const WilcoxonCase& c : wilcoxon_cases) {
        samples.push_back(c.differences);
    }
    ProgramSetup setup;
    setup.input = lines_of_numbers(samples);
    // SciPy warns about zeros and small samples; its figures are what counts.
    const ProgramRun scipy =
        run_program({system_python, "-W", "ignore", "-c",
                     "import sys, scipy.stats\n"
                     "for line in sys.stdin:\n"
                     "    print(repr(scipy.stats.wilcoxon([float(x) for x in line.split()]).pvalue))\n"},
                    setup);
    ASSERT_EQ(scipy.exit_status, 0) << scipy.err;
    const std::vector<std::string> answers = split_lines(scipy.out);
    ASSERT_EQ(answers.size(), samples.size()) << scipy.out;
    for (size_t i = 0; i < samples.size(); ++i) {
        const std::optional<double> p = wilcoxon_p_value(samples[i]);
        ASSERT_TRUE(p.has_value()) << wilcoxon_cases[i].name;
        const double expected = std::stod(answers[i]);
        // The C library's erfc is not SciPy's: a few units in the last place.
        EXPECT_NEAR(*p, expected, expected * 1e-13) << wilcoxon_cases[i].name;
    }
}

TEST(PairedStatistics, WilcoxonIsTwoSidedWithoutTies)
{
    // With tied magnitudes SciPy's cut rank sum tells the sides apart (see the mirrored case above).
    for (const std::vector<double>& sample : {RunNoise(5).differences(20), RunNoise(6).differences(70)}) {
        std::vector<double> mirrored = sample;
        for (double& value : mirrored) {
            value = -value;
        }
        EXPECT_DOUBLE_EQ(*wilcoxon_p_value(sample), *wilcoxon_p_value(mirrored));
    }
}

TEST(PairedStatistics, NothingToTestHasNoFigures)
{
    // SciPy gives NaN for no difference and refuses differences that are all zero.
    EXPECT_FALSE(wilcoxon_p_value({}).has_value());
    EXPECT_FALSE(wilcoxon_p_value({0, 0, 0}).has_value());
    EXPECT_FALSE(hodges_lehmann_interval({}, 0.95).has_value());
}

// The signed-rank statistic's null distribution for n differences by enumeration of every sign
// pattern: how many of the 2^n patterns give each rank sum.
std::vector<std::uint64_t> rank_sum_counts(size_t n)
{
    std::vector<std::uint64_t> counts(n * (n + 1) / 2 + 1, 0);
    for (std::uint64_t pattern = 0; pattern < (std::uint64_t{1} << n); ++pattern) {
        size_t sum = 0;
        for (size_t rank = 1; rank <= n; ++rank) {
            if (pattern & (std::uint64_t{1} << (rank - 1))) {
                sum += rank;
            }
        }
        ++counts[sum];
    }
    return counts;
}

// The signed-rank statistic of the differences less a centre that is no Walsh average, so that no
// difference becomes 0 and only equal differences share a magnitude: ranks from 1, ties sharing
// the mean of their places.
double rank_sum_about(const std::vector<double>& differences, double centre)
{
    double sum = 0;
    for (const double difference : differences) {
        const double magnitude = std::fabs(difference - centre);
        double below = 0;
        double equal = 0;
        for (const double other : differences) {
            below += std::fabs(other - centre) < magnitude ? 1 : 0;
            equal += std::fabs(other - centre) == magnitude ? 1 : 0;
        }
        sum += difference > centre ? below + (equal + 1) / 2 : 0;
    }
    return sum;
}

// Every (d_i + d_j) / 2 with i <= j, in ascending order.
std::vector<double> sorted_walsh_averages(const std::vector<double>& differences)
{
    std::vector<double> walsh;
    for (size_t i = 0; i < differences.size(); ++i) {
        for (size_t j = i; j < differences.size(); ++j) {
            walsh.push_back((differences[i] + differences[j]) / 2);
        }
    }
    std::sort(walsh.begin(), walsh.end());
    return walsh;
}

// Whole numbers so that every Walsh average is exact: ties (2, -2 and the repeated 3) and zeros.
const std::vector<double> brute_force_sample = {3, -1, 0, 2, 3, -4, 7, 0, 3, -2, 5, 2};

TEST(PairedStatistics, IntervalIsEveryCentreTheExactTestKeeps)
{
    for (const double confidence : {0.5, 0.9, 0.95, 1 - 0.05 / 4, 0.99}) {
        for (size_t n = 1; n <= brute_force_sample.size(); ++n) {
            const std::vector<double> differences(brute_force_sample.begin(), brute_force_sample.begin() + n);
            const std::string name = "n = " + std::to_string(n) + ", confidence " + std::to_string(confidence);
            const std::optional<PairedShift> shift = hodges_lehmann_interval(differences, confidence);
            ASSERT_TRUE(shift.has_value()) << name;
            EXPECT_EQ(shift->pairs, n) << name;

            const std::vector<double> walsh = sorted_walsh_averages(differences);
            const size_t middle = walsh.size() / 2;
            EXPECT_EQ(shift->estimate, walsh.size() % 2 ? walsh[middle] : (walsh[middle - 1] + walsh[middle]) / 2)
                << name;

            // The rank sums the test rejects at each end: the longest tail within (1 - confidence) / 2.
            const std::vector<std::uint64_t> counts = rank_sum_counts(n);
            const double patterns = std::ldexp(1.0, static_cast<int>(n));
            std::uint64_t tail = 0;
            size_t rejected = 0;
            while ((tail + counts[rejected]) / patterns <= (1 - confidence) / 2) {
                tail += counts[rejected++];
            }
            if (rejected == 0) {
                EXPECT_TRUE(std::isinf(shift->low) && shift->low < 0) << name;
                EXPECT_TRUE(std::isinf(shift->high) && shift->high > 0) << name;
                EXPECT_EQ(shift->coverage, 1) << name;
                continue;
            }
            EXPECT_EQ(shift->low, walsh[rejected - 1]) << name;
            EXPECT_EQ(shift->high, walsh[walsh.size() - rejected]) << name;
            EXPECT_EQ(shift->coverage, 1 - 2 * tail / patterns) << name;
            EXPECT_GE(shift->coverage, confidence) << name;

            // Between any two neighbouring Walsh averages, and beyond both ends, a centre lies in the
            // interval exactly when the test does not reject it.
            std::vector<double> centres = {walsh.front() - 1, walsh.back() + 1};
            for (size_t i = 1; i < walsh.size(); ++i) {
                if (walsh[i] != walsh[i - 1]) {
                    centres.push_back((walsh[i - 1] + walsh[i]) / 2);
                }
            }
            const size_t largest_sum = counts.size() - 1;
            for (const double centre : centres) {
                const auto sum = static_cast<size_t>(rank_sum_about(differences, centre));
                const bool rejected_centre = sum < rejected || sum > largest_sum - rejected;
                const bool inside = shift->low < centre && centre < shift->high;
                EXPECT_EQ(inside, !rejected_centre) << name << ", centre " << centre;
            }
        }
    }
}

// The report's count of the pairs an interval needs is the interval's own rule.
TEST(PairedStatistics, FewestPairsBoundedIsWhereTheIntervalGetsBounds)
{
    for (const double confidence : {0.5, 0.9, 0.95, 1 - 0.05 / 4, 0.99}) {
        const int fewest = fewest_pairs_bounded(confidence);
        for (size_t n = 1; n <= brute_force_sample.size(); ++n) {
            const std::vector<double> differences(brute_force_sample.begin(), brute_force_sample.begin() + n);
            const std::optional<PairedShift> shift = hodges_lehmann_interval(differences, confidence);
            ASSERT_TRUE(shift.has_value());
            EXPECT_EQ(std::isfinite(shift->low), static_cast<int>(n) >= fewest)
                << "n = " << n << ", confidence " << confidence;
        }
    }
}

// Log ratios of figures on a coarse grid tie often; the inclusive bounds then hold the centre at
// least as often as the coverage says.
TEST(PairedStatistics, TiedDifferencesKeepTheCoverage)
{
    std::mt19937_64 generator(7);
    const double grid[] = {-2, -1, -1, 0, 0, 0, 1, 1, 2}; // symmetric about 0
    for (const size_t n : {8, 10, 20}) {
        constexpr int samples = 4000;
        int held = 0;
        double coverage = 0;
        for (int sample = 0; sample < samples; ++sample) {
            std::vector<double> differences;
            for (size_t i = 0; i < n; ++i) {
                differences.push_back(grid[generator() % std::size(grid)]);
            }
            const PairedShift shift = *hodges_lehmann_interval(differences, 0.95);
            held += shift.low <= 0 && 0 <= shift.high ? 1 : 0;
            coverage = shift.coverage;
        }
        EXPECT_GE(static_cast<double>(held) / samples, coverage) << "n = " << n;
    }
}

// The exact chance that the signed-rank statistic of n differences stays below `values`, in the
// test's own arithmetic: the distribution built up one rank at a time.
double exact_lower_tail(size_t n, size_t values)
{
    std::vector<double> chances{1};
    for (size_t rank = 1; rank <= n; ++rank) {
        std::vector<double> next(chances.size() + rank, 0);
        for (size_t sum = 0; sum < chances.size(); ++sum) {
            next[sum] += chances[sum] / 2;
            next[sum + rank] += chances[sum] / 2;
        }
        chances = std::move(next);
    }
    double tail = 0;
    for (size_t sum = 0; sum < values; ++sum) {
        tail += chances[sum];
    }
    return tail;
}

TEST(PairedStatistics, NormalApproximationBeyondFiftyPairsKeepsTheCoverage)
{
    for (const double confidence : {0.95, 1 - 0.05 / 4}) {
        for (const size_t n : {51, 60, 100, 150}) {
            const std::vector<double> differences = RunNoise(n).differences(n);
            const std::optional<PairedShift> shift = hodges_lehmann_interval(differences, confidence);
            ASSERT_TRUE(shift.has_value());
            const std::vector<double> walsh = sorted_walsh_averages(differences);
            // The noise has no ties, so the bound's place among the averages is k.
            const auto k =
                static_cast<size_t>(std::lower_bound(walsh.begin(), walsh.end(), shift->low) - walsh.begin()) + 1;
            EXPECT_EQ(shift->high, walsh[walsh.size() - k]);
            const double exact_coverage = 1 - 2 * exact_lower_tail(n, k);
            const std::string name = "n = " + std::to_string(n) + ", confidence " + std::to_string(confidence);
            EXPECT_NEAR(shift->coverage, exact_coverage, 0.001) << name;
            EXPECT_GE(exact_coverage, confidence - 0.001) << name;
        }
    }
}

// Sessions of pairs of runs of the same build, each looked at after 10, 20, 30 and 40 pairs; a
// false alarm is a session whose interval clears 0 at any look (with no threshold, the strictest
// reading). Each look at confidence 1 - alpha / looks keeps the rate within alpha; the same
// sessions looked at with a 95 % interval each time raise it well beyond.
TEST(PairedStatistics, SplitAlphaOverLooksKeepsTheFalseAlarmRate)
{
    constexpr double alpha = 0.05;
    constexpr int sessions = 2000;
    const std::vector<size_t> looks = {10, 20, 30, 40};
    RunNoise noise(20);
    int split_alarms = 0;
    int repeated_alarms = 0;
    for (int session = 0; session < sessions; ++session) {
        const std::vector<double> differences = noise.differences(looks.back());
        bool split_alarm = false;
        bool repeated_alarm = false;
        for (const size_t pairs : looks) {
            const std::vector<double> seen(differences.begin(), differences.begin() + pairs);
            const PairedShift split = *hodges_lehmann_interval(seen, 1 - alpha / looks.size());
            const PairedShift repeated = *hodges_lehmann_interval(seen, 1 - alpha);
            split_alarm = split_alarm || split.low > 0 || split.high < 0;
            repeated_alarm = repeated_alarm || repeated.low > 0 || repeated.high < 0;
        }
        split_alarms += split_alarm ? 1 : 0;
        repeated_alarms += repeated_alarm ? 1 : 0;
    }
    const double split_rate = static_cast<double>(split_alarms) / sessions;
    const double repeated_rate = static_cast<double>(repeated_alarms) / sessions;
    std::cout << "false alarms in " << sessions << " sessions of 4 looks: " << 100 * split_rate
              << " % at 1 - alpha/4 per look, " << 100 * repeated_rate << " % at 95 % per look\n";
    EXPECT_LE(split_rate, alpha);
    EXPECT_GT(repeated_rate, alpha);
}

struct SettleCase {
    const char* name;
    PairedShift shift;
    double threshold;
    std::optional<size_t> pairs;
};

const double unbounded = std::numeric_limits<double>::infinity();

// In per cent, whole numbers where a case needs an exact quotient.
const SettleCase settle_cases[] = {
    {"same already", {10, 0.1, -1, 1.2, 0.95}, 2, 10},
    // Half-widths of 4 against a room of 2 on both sides: twice as narrow, four times the pairs.
    {"same needs narrowing by 2", {10, 0, -4, 4, 0.95}, 2, 40},
    // The upper bound has a room of 3 for its half-width of 6, the lower 1 for 1.
    {"same, the tighter side decides", {12, -1, -2, 5, 0.95}, 2, 48},
    // The lower bound must rise by its distance 6 below an estimate 5 above 0: (6 / 5)^2 * 10.
    {"slower needs more", {10, 5, -1, 11, 0.95}, 2, 15},
    {"faster needs more", {10, -5, -11, 1, 0.95}, 2, 15},
    // Only the bound on the side of no change counts: (6 / 5)^2 * 10 with the far bound anywhere.
    {"slower needs more, the far bound wider", {10, 5, -1, 30, 0.95}, 2, 15},
    {"faster needs more, the far bound wider", {10, -5, -30, 1, 0.95}, 2, 15},
    {"slower already", {30, 5, 1, 9, 0.95}, 2, 30},
    {"the estimate on the threshold must clear 0", {10, 2, -2, 6, 0.95}, 2, 40},
    {"no threshold, estimate 0", {10, 0, -1, 1, 0.95}, 0, std::nullopt},
    {"unbounded interval", {5, 3, -unbounded, unbounded, 1}, 2, std::nullopt},
    {"every difference equal", {8, 5, 5, 5, 0.95}, 2, 8},
    {"beyond a billion pairs", {10, 1.99999, -10, 10, 0.95}, 2, std::nullopt},
};

TEST(PairedStatistics, PairsToSettleFollowTheInterval)
{
    for (const SettleCase& c : settle_cases) {
        EXPECT_EQ(pairs_to_settle(c.shift, c.threshold), c.pairs) << c.name;
    }
}

} // namespace
