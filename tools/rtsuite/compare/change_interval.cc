/*
 * Computes the interval of a relative change on the log scale, where a ratio becomes a difference
 * of means. welch_change_interval screens its input, takes each side's log moments, and widens
 * their difference by a Student t quantile. That quantile is found by bisecting
 * student_t_upper_tail, which rests on incomplete_beta.
 */
#include "change_interval.h"

#include <cmath>
#include <limits>

namespace {

// The regularised incomplete beta function I_x(a, b) by its continued fraction (modified Lentz),
// taken on the side of x where it converges fast.
double incomplete_beta(double a, double b, double x)
{
    if (x <= 0) {
        return 0;
    }
    if (x >= 1) {
        return 1;
    }
    // The swap happens at most once: 1 - x then lies below the mirrored limit (b + 1) / (a + b +
    // 2).
    if (x > (a + 1) / (a + b + 2)) {
        return 1 - incomplete_beta(b, a, 1 - x);
    }
    const double front =
        std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x)) / a;
    constexpr double tiny = 1e-300;
    double f = 1;
    double c = 1;
    double d = 0;
    for (int i = 0; i <= 1000; ++i) {
        // Integer division is meant: passes 2 and 3 both use m = 1, for the even and the odd
        // coefficient.
        const double m = i / 2;
        double numerator = 1;
        if (i > 0 && i % 2 == 0) {
            numerator = m * (b - m) * x / ((a + 2 * m - 1) * (a + 2 * m));
        } else if (i > 0) {
            numerator = -(a + m) * (a + b + m) * x / ((a + 2 * m) * (a + 2 * m + 1));
        }
        d = 1 + numerator * d;
        d = 1 / (std::fabs(d) < tiny ? tiny : d);
        c = 1 + numerator / c;
        c = std::fabs(c) < tiny ? tiny : c;
        f *= c * d;
        // The double next below 1 is about 1.1e-16 away, so this stops only once the factor rounds
        // to exactly 1.
        if (std::fabs(1 - c * d) < 1e-16) {
            break;
        }
    }
    // f began at 1 to give the recurrence a nonzero start, so that 1 comes off again.
    return front * (f - 1);
}

// The mean and the sample variance (n - 1 in the denominator) of the logarithms of the values.
struct LogMoments {
    double mean = 0;
    double variance = 0;
};

LogMoments log_moments(const std::vector<double>& values)
{
    LogMoments moments;
    for (const double value : values) {
        moments.mean += std::log(value);
    }
    const auto n = static_cast<double>(values.size());
    moments.mean /= n;
    for (const double value : values) {
        moments.variance += (std::log(value) - moments.mean) * (std::log(value) - moments.mean);
    }
    // Needs at least two values, which welch_change_interval checks first.
    moments.variance /= n - 1;
    return moments;
}

bool all_above_zero(const std::vector<double>& values)
{
    for (const double value : values) {
        // Negated so that NaN fails too.
        if (!(value > 0)) {
            return false;
        }
    }
    return true;
}

} // namespace

double student_t_upper_tail(double t, double degrees)
{
    // t enters squared, so its sign is lost; at t = 0 the result is 0.5.
    return 0.5 * incomplete_beta(degrees / 2, 0.5, degrees / (degrees + t * t));
}

double student_t_quantile(double probability, double degrees)
{
    const double tail = 1 - probability;
    double low = 0;
    double high = 1;
    // For 0.975 and 10 degrees, high goes 1, 2, 4 and the bracket becomes 2 to 4, around 2.228. A
    // probability of 1 would leave no tail to bracket.
    while (student_t_upper_tail(high, degrees) > tail) {
        low = high;
        high *= 2;
    }
    // The tail falls as t grows: halve the bracket until the doubles run out.
    for (int step = 0; step < 200; ++step) {
        const double middle = (low + high) / 2;
        if (middle == low || middle == high) {
            break;
        }
        (student_t_upper_tail(middle, degrees) > tail ? low : high) = middle;
    }
    return (low + high) / 2;
}

ChangeInterval welch_change_interval(const std::vector<double>& base, const std::vector<double>& new_side,
                                     double confidence)
{
    const double infinity = std::numeric_limits<double>::infinity();
    if (base.size() < 2 || new_side.size() < 2 || !all_above_zero(base) || !all_above_zero(new_side)) {
        return {-infinity, infinity};
    }
    const LogMoments before = log_moments(base);
    const LogMoments after = log_moments(new_side);
    const double base_term = before.variance / static_cast<double>(base.size());
    const double new_term = after.variance / static_cast<double>(new_side.size());
    const double difference = after.mean - before.mean;
    const double squared_error = base_term + new_term;
    // Without spread the degrees below would be 0 / 0.
    if (squared_error == 0) {
        return {std::expm1(difference), std::expm1(difference)};
    }
    // Welch-Satterthwaite: the two sides' variances need not be equal.
    const double degrees = squared_error * squared_error /
                           (base_term * base_term / static_cast<double>(base.size() - 1) +
                            new_term * new_term / static_cast<double>(new_side.size() - 1));
    // Both tails share what confidence leaves: 0.95 asks for the 0.975 quantile.
    const double reach = student_t_quantile(1 - (1 - confidence) / 2, degrees) * std::sqrt(squared_error);
    // expm1 turns a log difference back into a relative change: ln 1.1 gives 0.1.
    return {std::expm1(difference - reach), std::expm1(difference + reach)};
}
