// Tables whose rows have a name: the programs, the report formats, the placements.
#pragma once

#include <algorithm>
#include <span>
#include <string_view>

// The row of that name, or none.
template <class Row>
const Row* find_named(std::span<const Row> rows, std::string_view name)
{
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const Row& row) { return row.name == name; });
    return found == rows.end() ? nullptr : &*found;
}
