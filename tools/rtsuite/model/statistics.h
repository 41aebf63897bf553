// Minimum, median and maximum of a set of figures.
#pragma once

#include <vector>

struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;

    bool operator==(const Spread&) const = default;
};

// The spread of the values (the median of an even count is the mean of the middle two);
// all zero for no values.
Spread spread_of(std::vector<double> values);
