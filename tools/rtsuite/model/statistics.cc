/*
 * Sorts its own copy of the values and reads the three figures off it.
 */
#include "statistics.h"

#include <algorithm>

Spread spread_of(std::vector<double> values)
{
    if (values.empty()) {
        return {};
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // For 1, 2, 4 and 9, middle is 2 and the median (2 + 4) / 2 = 3.
    const double median = values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return {values.front(), median, values.back()};
}
