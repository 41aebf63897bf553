// The Mann-Whitney U test and the Hodges-Lehmann shift against SciPy 1.10.
#include <gtest/gtest.h>

#include "rank_statistics.h"

namespace {

// count values from first, one apart: Python's [first + i for i in range(count)].
std::vector<double> ramp(double first, int count)
{
    std::vector<double> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(first + i);
    }
    return values;
}

struct RankCase {
    const char* name;
    std::vector<double> base;
    std::vector<double> candidate;
    double p_value;
    double shift;
};

// p_value: scipy.stats.mannwhitneyu(base, candidate, alternative='two-sided').pvalue (SciPy 1.10.1);
// shift: numpy.median(numpy.subtract.outer(candidate, base)).
// SciPy takes the exact distribution whenever one sample has at most 8 values and nothing is tied.
const RankCase rank_cases[] = {
    {"exact: the SciPy documentation's example", {19, 22, 16, 29, 24}, {20, 11, 17, 12}, 0.1111111111111111, -7.0},
    {"exact: complete separation", {1, 2, 3, 4}, {5, 6, 7, 8}, 0.02857142857142857, 4.0},
    {"exact: five runs each, one side 1.5 times slower",
     {52, 53, 51, 54, 50},
     {78, 80, 76, 81, 79},
     0.007936507936507936,
     27.0},
    {"exact: one value each", {1}, {2}, 1.0, 1.0},
    // The normal approximation would give 0.023948674879759435 here.
    {"exact: 8 and 8", {52, 55, 51, 58, 50, 54, 57, 53}, {56, 59, 60, 61, 49.5, 62, 63, 64}, 0.020668220668220667, 6.0},
    // candidate = [80.5 + i for i in range(40)]; the normal approximation would give 0.004560366536593212.
    {"exact: 3 and 40", {130, 131, 132}, ramp(80.5, 40), 0.00016206142127866461, -31.0},
    {"exact: U at the mean, p clipped to 1", {1, 4}, {2, 3}, 1.0, 0.0},
    {"normal: ties in small samples", {52, 53, 53, 54, 55}, {53, 56, 57, 57, 58}, 0.05623780387727592, 3.0},
    {"normal: identical samples", {1, 2, 3}, {1, 2, 3}, 1.0, 0.0},
    {"normal: 9 and 10 without ties", ramp(1, 9), ramp(1.5, 10), 0.48766835345893045, 1.0},
    {"normal: 9 and 9 shifted", ramp(0, 9), ramp(4.5, 9), 0.008071487425268009, 4.5},
    // [1000 + i for i in range(30)], [1100 + i for i in range(30)]
    {"normal: 30 and 30 far apart", ramp(1000, 30), ramp(1100, 30), 3.019859359162157e-11, 100.0},
    {"normal: 12 and 15 with repeated figures",
     {61, 62, 62, 63, 61, 64, 62, 65, 63, 62, 61, 70},
     {63, 64, 64, 66, 65, 63, 67, 64, 65, 66, 64, 68, 63, 90, 64},
     0.004201459997502744,
     2.0},
    {"normal: every value tied", {3, 3, 3}, {3, 3}, 1.0, 0.0},
    {"normal: one value each, tied", {7}, {7}, 1.0, 0.0},
};

TEST(RankStatistics, MatchSciPy)
{
    for (const RankCase& c : rank_cases) {
        const std::optional<double> p = mann_whitney_p_value(c.base, c.candidate);
        ASSERT_TRUE(p.has_value()) << c.name;
        EXPECT_NEAR(*p, c.p_value, c.p_value * 1e-13) << c.name;
        // The test is two-sided: swapping the samples keeps p.
        EXPECT_NEAR(*mann_whitney_p_value(c.candidate, c.base), c.p_value, c.p_value * 1e-13) << c.name;
        EXPECT_EQ(hodges_lehmann_shift(c.base, c.candidate), c.shift) << c.name;
    }
}

TEST(RankStatistics, HodgesLehmannTakesTheMiddleOfAnEvenCount)
{
    // Differences 3, 6, 2, 5: the mean of 3 and 5.
    EXPECT_EQ(hodges_lehmann_shift({1, 2}, {4, 7}), 4.0);
}

TEST(RankStatistics, EmptySamplesHaveNoFigures)
{
    // SciPy refuses them: "`x` and `y` must be of nonzero size."
    EXPECT_FALSE(mann_whitney_p_value({}, {1, 2}).has_value());
    EXPECT_FALSE(mann_whitney_p_value({1, 2}, {}).has_value());
    EXPECT_FALSE(hodges_lehmann_shift({}, {1}).has_value());
}

} // namespace
