/*
 * Takes back-to-back counter readings, drops the differences of 0 and returns the median of the
 * rest.
 */
#include "counter_step.h"

#include <algorithm>

std::uint64_t counter_step_of(std::vector<CycleCount> differences)
{
    std::erase(differences, 0);
    if (differences.empty()) {
        return 0;
    }
    // With an even count this is the upper middle: when 25 and 26 are left, index 1 gives 26.
    const auto middle = differences.begin() + static_cast<std::ptrdiff_t>(differences.size() / 2);
    std::nth_element(differences.begin(), middle, differences.end());
    return *middle;
}

std::uint64_t measure_counter_step(int pairs)
{
    std::vector<CycleCount> differences(static_cast<size_t>(std::max(pairs, 0)));
    for (CycleCount& difference : differences) {
        const CycleCount first = read_cycle_counter();
        difference = read_cycle_counter() - first;
    }
    return counter_step_of(std::move(differences));
}
