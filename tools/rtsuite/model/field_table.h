// A record's fields as a JSON file holds them, in the order they are written: the one list that
// a file's writer, and the run file's reader, go by.
#pragma once

#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

// The run file's layout version from which a field must be present: every file's.
inline constexpr int in_every_file = 0;

// One field of a record: its key in the file, its member and the run file's layout version that
// requires it; an optional name that the file writes as "" when there is none, or an optional
// value left out of the file when there is none.
template <class Record, class Value>
struct Field {
    const char* key;
    Value Record::*member;
    int required_from;
    bool none_as_empty_name = false;
    bool left_out_when_none = false;
};

template <class Record, class Value>
constexpr Field<Record, Value> field(const char* key, Value Record::*member, int required_from = in_every_file)
{
    return {key, member, required_from};
}

// A verdict's figure, "" where no pair counted.
template <class Record, class Value>
constexpr Field<Record, Value> named_or_empty_field(const char* key, Value Record::*member)
{
    return {key, member, in_every_file, true};
}

// A value written only where there is one.
template <class Record, class Value>
constexpr Field<Record, Value> field_where_any(const char* key, Value Record::*member)
{
    return {key, member, in_every_file, false, true};
}

template <class T>
constexpr bool is_optional = false;
template <class T>
constexpr bool is_optional<std::optional<T>> = true;

template <class T>
constexpr bool is_list = false;
template <class T>
constexpr bool is_list<std::vector<T>> = true;

// Write record's fields into the JSON object in their order, each value as value_of makes it.
template <class Json, class Record, class Fields, class ValueOf>
void write_fields(Json& object, const Record& record, const Fields& fields, const ValueOf& value_of)
{
    const auto write = [&](const auto& field) {
        const auto& member = record.*(field.member);
        if constexpr (is_optional<std::remove_cvref_t<decltype(member)>>) {
            if (!member && field.left_out_when_none) {
                return;
            }
            if (!member && field.none_as_empty_name) {
                object[field.key] = "";
                return;
            }
        }
        object[field.key] = value_of(member);
    };
    std::apply([&](const auto&... each) { (write(each), ...); }, fields);
}
