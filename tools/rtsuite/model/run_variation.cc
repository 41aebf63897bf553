/*
 * Measures how widely figures scatter relative to their mean, in two passes: one for the mean, one
 * for the squared deviations.
 */
#include "run_variation.h"

#include <cmath>
#include <numeric>

std::optional<double> coefficient_of_variation(const std::vector<double>& values)
{
    if (values.size() < 2) {
        return std::nullopt;
    }
    const double count = static_cast<double>(values.size());
    const double mean = std::accumulate(values.begin(), values.end(), 0.0) / count;
    if (mean == 0) {
        return std::nullopt;
    }
    double squares = 0;
    for (const double value : values) {
        squares += (value - mean) * (value - mean);
    }
    // For 9, 10 and 11 the squares sum to 2; the root of 2 / 2, over 10, gives 0.1.
    return std::sqrt(squares / (count - 1)) / std::abs(mean);
}
