#include "worst_operations.h"

#include <algorithm>
#include <ranges>
#include <sstream>

#include "result_line.h"

std::vector<std::uint64_t> longest_positions(std::span<const CycleCount> values, std::uint64_t count)
{
    std::vector<std::uint64_t> positions(std::min<std::uint64_t>(count, values.size()));
    // Longer first; of two equal values the earlier one.
    const auto worse = [values](std::uint64_t a, std::uint64_t b) {
        return values[a] != values[b] ? values[a] > values[b] : a < b;
    };
    std::ranges::partial_sort_copy(std::views::iota(std::uint64_t{0}, std::uint64_t{values.size()}), positions, worse);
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
