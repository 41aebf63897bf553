#include "rank_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "statistics.h"

namespace {

// Above this many values in both samples the normal approximation is used even without ties.
constexpr size_t largest_exact_sample = 8;

// The binomial coefficient as SciPy's special.binom computes it for whole numbers whose smaller
// choice is below 20: a product of the factors over the factorial, in floating point.
double binomial(size_t total, size_t chosen)
{
    const size_t smaller = std::min(chosen, total - chosen);
    double numerator = 1;
    double denominator = 1;
    for (size_t i = 1; i <= smaller; ++i) {
        numerator *= static_cast<double>(i + total - smaller);
        denominator *= static_cast<double>(i);
    }
    return numerator / denominator;
}

// P(U <= highest) under the null hypothesis for samples of m and n values, summed from the counts
// of arrangements f(m, n, u) = f(m - 1, n, u - n) + f(m, n - 1, u), built up over n one value at a
// time with m the smaller size so that only m + 1 rows are kept.
double exact_lower_tail(size_t m, size_t n, size_t highest)
{
    const size_t small = std::min(m, n);
    const size_t large = std::max(m, n);
    // counts[i][u] = f(i, j, u) for the j reached; with j = 0 only u = 0 can occur.
    std::vector<std::vector<double>> counts(small + 1, std::vector<double>(highest + 1, 0));
    for (std::vector<double>& row : counts) {
        row[0] = 1;
    }
    for (size_t j = 1; j <= large; ++j) {
        for (size_t i = 1; i <= small; ++i) {
            for (size_t u = j; u <= highest; ++u) {
                counts[i][u] += counts[i - 1][u - j];
            }
        }
    }
    const double arrangements = binomial(m + n, m);
    double tail = 0;
    for (const double count : counts[small]) {
        tail += count / arrangements;
    }
    return tail;
}

} // namespace

Ranking rank_values(const std::vector<double>& values)
{
    std::vector<size_t> order(values.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return values[a] < values[b]; });
    Ranking ranking{std::vector<double>(values.size()), 0};
    for (size_t first = 0; first < order.size();) {
        size_t last = first;
        while (last + 1 < order.size() && values[order[last + 1]] == values[order[first]]) {
            ++last;
        }
        for (size_t place = first; place <= last; ++place) {
            ranking.ranks[order[place]] = static_cast<double>(first + last + 2) / 2;
        }
        const std::uint64_t tied = last - first + 1;
        ranking.tie_term += tied * tied * tied - tied;
        first = last + 1;
    }
    return ranking;
}

double normal_upper_tail(double z)
{
    const double x = -z * M_SQRT1_2;
    if (std::fabs(x) < M_SQRT1_2) {
        return 0.5 + 0.5 * std::erf(x);
    }
    const double half_complement = 0.5 * std::erfc(std::fabs(x));
    return x > 0 ? 1.0 - half_complement : half_complement;
}

std::optional<double> mann_whitney_p_value(const std::vector<double>& base, const std::vector<double>& new_side)
{
    if (base.empty() || new_side.empty()) {
        return std::nullopt;
    }
    std::vector<double> pooled = base;
    pooled.insert(pooled.end(), new_side.begin(), new_side.end());
    const Ranking ranking = rank_values(pooled);

    const double n1 = static_cast<double>(base.size());
    const double n2 = static_cast<double>(new_side.size());
    const double base_rank_sum = std::accumulate(ranking.ranks.begin(), ranking.ranks.begin() + base.size(), 0.0);
    const double u1 = base_rank_sum - n1 * (n1 + 1) / 2;
    // The two-sided test doubles the upper tail of the larger of the two U statistics.
    const double u = std::max(u1, n1 * n2 - u1);

    double p = 0;
    const bool both_large = base.size() > largest_exact_sample && new_side.size() > largest_exact_sample;
    if (!both_large && ranking.tie_term == 0) {
        // P(U >= u) = P(U <= m n - u), the distribution being symmetric.
        p = 2 * exact_lower_tail(base.size(), new_side.size(), static_cast<size_t>(n1 * n2 - u));
    } else {
        const double n = n1 + n2;
        const double spread =
            std::sqrt(n1 * n2 / 12 * ((n + 1) - static_cast<double>(ranking.tie_term) / (n * (n - 1))));
        // The continuity correction moves u half a step towards the mean. When every value is tied
        // the spread is 0 and SciPy's z is -infinity, whose upper tail is 1.
        const double centred = u - n1 * n2 / 2 - 0.5;
        p = 2 * (spread > 0 ? normal_upper_tail(centred / spread) : 1.0);
    }
    return std::clamp(p, 0.0, 1.0);
}

std::optional<double> hodges_lehmann_shift(const std::vector<double>& base, const std::vector<double>& new_side)
{
    if (base.empty() || new_side.empty()) {
        return std::nullopt;
    }
    std::vector<double> differences;
    differences.reserve(base.size() * new_side.size());
    for (const double before : base) {
        for (const double after : new_side) {
            differences.push_back(after - before);
        }
    }
    return spread_of(std::move(differences)).median;
}
