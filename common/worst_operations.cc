#include "worst_operations.h"

#include <algorithm>
#include <sstream>

#include "result_line.h"

std::vector<std::uint64_t> longest_positions(std::span<const CycleCount> values, std::uint64_t count)
{
    // Longer first; of two equal values the earlier one.
    const auto worse = [values](std::uint64_t a, std::uint64_t b) {
        return values[a] != values[b] ? values[a] > values[b] : a < b;
    };
    // A heap of the worst so far, its least bad on top, replaced by any position worse than it.
    std::vector<std::uint64_t> positions;
    if (count == 0) {
        return positions; // a -H run without -W: no pass over its values
    }
    positions.reserve(std::min<std::uint64_t>(count, values.size()));
    for (std::uint64_t position = 0; position < values.size(); ++position) {
        if (positions.size() < count) {
            positions.push_back(position);
            std::push_heap(positions.begin(), positions.end(), worse);
        } else if (worse(position, positions.front())) {
            std::pop_heap(positions.begin(), positions.end(), worse);
            positions.back() = position;
            std::push_heap(positions.begin(), positions.end(), worse);
        }
    }
    std::sort_heap(positions.begin(), positions.end(), worse);
    return positions;
}

std::string worst_operation_line(std::string_view identity, const WorstOperation& operation)
{
    std::ostringstream line;
    line << identity << worst_separator;
    write_fields(line, operation, worst_operation_fields);
    line << '\n';
    return line.str();
}
