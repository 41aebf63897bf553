#include "paired_statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rank_statistics.h"
#include "statistics.h"

namespace {

// Up to this many differences the exact signed-rank distribution is used, as SciPy does.
constexpr std::size_t largest_exact_count = 50;

// Beyond this many pairs no session settles anything; a count would only mislead.
constexpr double most_pairs_told = 1e9;

// The largest value n (n + 1) / 2 of the signed-rank statistic T+ for n differences.
std::size_t largest_rank_sum(std::size_t n)
{
    return n * (n + 1) / 2;
}

// P(T+ = r) for r = 0 ... n (n + 1) / 2 under the null hypothesis, built up as SciPy builds it: each
// new rank k is in the positive sum or not, with chance 1/2 each. Exact for n <= 50, the counts being
// whole numbers below 2^53 over a power of two.
std::vector<double> signed_rank_distribution(std::size_t n)
{
    std::vector<double> chances{1};
    for (std::size_t k = 1; k <= n; ++k) {
        std::vector<double> next(largest_rank_sum(k) + 1, 0);
        for (std::size_t r = 0; r < chances.size(); ++r) {
            next[r] += chances[r] * 0.5;
            next[r + k] += chances[r] * 0.5;
        }
        chances = std::move(next);
    }
    return chances;
}

// The mean and standard deviation of the signed-rank statistic, for the normal approximation.
struct NormalRankSum {
    double mean = 0;
    double deviation = 0;
};

// For n differences whose ranks have the tie term given.
NormalRankSum normal_rank_sum(std::size_t n, double tie_term)
{
    const double count = static_cast<double>(n);
    // In SciPy's order of operations, so that the figures agree to the last place.
    const double scaled_variance = count * (count + 1.) * (2. * count + 1.) - 0.5 * tie_term;
    return {count * (count + 1.) * 0.25, std::sqrt(scaled_variance / 24)};
}

// The lowest values 0 ... values - 1 of T+ whose total chance stays within a limit, and that chance.
struct LowerTail {
    std::size_t values = 0;
    double chance = 0;
};

// The longest lower tail of T+ for n differences whose chance is at most limit (below 1/2).
LowerTail lower_tail_within(std::size_t n, double limit)
{
    LowerTail tail;
    if (n <= largest_exact_count) {
        const std::vector<double> chances = signed_rank_distribution(n);
        while (tail.chance + chances[tail.values] <= limit) {
            tail.chance += chances[tail.values];
            ++tail.values;
        }
        return tail;
    }
    const NormalRankSum sum = normal_rank_sum(n, 0);
    for (;;) {
        // P(T+ <= r) with r = tail.values, half a step added for the discrete statistic.
        const double chance = normal_upper_tail((sum.mean - (static_cast<double>(tail.values) + 0.5)) / sum.deviation);
        if (chance > limit) {
            return tail;
        }
        tail.chance = chance;
        ++tail.values;
    }
}

} // namespace

std::optional<double> wilcoxon_p_value(const std::vector<double>& differences)
{
    std::vector<double> magnitudes;
    for (const double difference : differences) {
        if (difference != 0) {
            magnitudes.push_back(std::fabs(difference));
        }
    }
    if (magnitudes.empty()) {
        return std::nullopt;
    }
    const bool exact = differences.size() <= largest_exact_count && magnitudes.size() == differences.size();
    const Ranking ranking = rank_values(magnitudes);
    double positive_sum = 0;
    double negative_sum = 0;
    std::size_t nonzero = 0;
    for (const double difference : differences) {
        if (difference != 0) {
            (difference > 0 ? positive_sum : negative_sum) += ranking.ranks[nonzero++];
        }
    }
    const std::size_t n = magnitudes.size();

    if (exact) {
        const std::vector<double> chances = signed_rank_distribution(n);
        const auto r = static_cast<std::size_t>(positive_sum);
        if (r == largest_rank_sum(n) / 2) {
            return 1.0;
        }
        double lower = 0;
        double upper = 0;
        for (std::size_t value = 0; value < chances.size(); ++value) {
            lower += value <= r ? chances[value] : 0;
            upper += value >= r ? chances[value] : 0;
        }
        return std::clamp(2 * std::min(lower, upper), 0.0, 1.0);
    }
    const NormalRankSum sum = normal_rank_sum(n, static_cast<double>(ranking.tie_term));
    const double z = (std::min(positive_sum, negative_sum) - sum.mean) / sum.deviation;
    return 2 * normal_upper_tail(std::fabs(z));
}

std::optional<PairedShift> hodges_lehmann_interval(const std::vector<double>& differences, double confidence)
{
    if (differences.empty()) {
        return std::nullopt;
    }
    const std::size_t n = differences.size();
    std::vector<double> walsh_averages;
    walsh_averages.reserve(largest_rank_sum(n));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i; j < n; ++j) {
            walsh_averages.push_back((differences[i] + differences[j]) / 2);
        }
    }
    std::sort(walsh_averages.begin(), walsh_averages.end());

    PairedShift shift;
    shift.pairs = n;
    shift.estimate = spread_of(walsh_averages).median;
    // T+ for a centre c counts the Walsh averages above c, so the test of c rejects it exactly
    // when fewer than k averages lie on one side of it: the interval is every c it keeps.
    const LowerTail tail = lower_tail_within(n, (1 - confidence) / 2);
    if (tail.values == 0) {
        shift.low = -std::numeric_limits<double>::infinity();
        shift.high = std::numeric_limits<double>::infinity();
        shift.coverage = 1;
        return shift;
    }
    shift.low = walsh_averages[tail.values - 1];
    shift.high = walsh_averages[walsh_averages.size() - tail.values];
    shift.coverage = 1 - 2 * tail.chance;
    return shift;
}

int fewest_pairs_bounded(double confidence)
{
    return static_cast<int>(std::ceil(std::log2(2 / (1 - confidence))));
}

std::optional<std::size_t> pairs_to_settle(const PairedShift& shift, double threshold)
{
    if (!std::isfinite(shift.low) || !std::isfinite(shift.high)) {
        return std::nullopt;
    }
    const double below = shift.estimate - shift.low;
    const double above = shift.high - shift.estimate;
    // The factor by which the interval must narrow, squared, is the factor of pairs.
    double narrowing = 0;
    if (std::fabs(shift.estimate) < threshold) {
        narrowing = std::max(below / (shift.estimate + threshold), above / (threshold - shift.estimate));
    } else if (shift.estimate > 0) {
        narrowing = below / shift.estimate;
    } else if (shift.estimate < 0) {
        narrowing = above / -shift.estimate;
    } else {
        return std::nullopt;
    }
    const double pairs = std::ceil(static_cast<double>(shift.pairs) * narrowing * narrowing);
    if (pairs > most_pairs_told) {
        return std::nullopt;
    }
    return std::max(shift.pairs, static_cast<std::size_t>(pairs));
}
