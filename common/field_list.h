// The figures of the distribution and worst-operation lines: "name value; name value; ...", each
// field of a record in the order of its table, for the writer and the readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string_view>
#include <utility>

// Between two fields of a line.
inline constexpr std::string_view field_separator = "; ";

// A line's fields in the order written, each with the name it is written under.
template <typename Record>
using FieldName = std::pair<std::string_view, std::uint64_t Record::*>;

// Write each field of record as its name, a blank and its value, the fields separated by "; ".
template <typename Record, std::size_t count>
void write_fields(std::ostream& out, const Record& record, const FieldName<Record> (&fields)[count])
{
    std::string_view separator;
    for (const auto& [name, field] : fields) {
        out << separator << name << ' ' << record.*field;
        separator = field_separator;
    }
}
