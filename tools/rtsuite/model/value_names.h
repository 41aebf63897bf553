// The names that the run file and the command line give the values of each enumeration the settings,
// the verdicts and --explain's findings hold, one table each: a value becomes its name in one place,
// and a name its value in one place.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "cause_kind.h"
#include "run_settings.h"
#include "verdicts.h"

// Each enumeration's values with their names.
constexpr auto names_of(std::type_identity<Placement>)
{
    return std::array{std::pair{Placement::same, "same"}, std::pair{Placement::spread, "spread"},
                      std::pair{Placement::free, "free"}};
}

constexpr auto names_of(std::type_identity<RunOrder>)
{
    return std::array{std::pair{RunOrder::interleaved, "interleaved"}, std::pair{RunOrder::sequential, "sequential"}};
}

constexpr auto names_of(std::type_identity<TraceEventSet>)
{
    return std::array{std::pair{TraceEventSet::normal, "default"}, std::pair{TraceEventSet::full, "full"}};
}

constexpr auto names_of(std::type_identity<Side>)
{
    return std::array{std::pair{Side::base, "base"}, std::pair{Side::new_side, "new"}};
}

constexpr auto names_of(std::type_identity<Verdict>)
{
    return std::array{std::pair{Verdict::faster, "faster"}, std::pair{Verdict::slower, "slower"},
                      std::pair{Verdict::same, "same"}, std::pair{Verdict::inconclusive, "inconclusive"},
                      std::pair{Verdict::failed, "failed"}};
}

// The average's second name is that of the verdicts in files before version 8.
constexpr auto names_of(std::type_identity<FigureKind>)
{
    std::array<std::pair<FigureKind, const char*>, std::size(figure_names) + 1> names{};
    for (std::size_t i = 0; i < std::size(figure_names); ++i) {
        names[i] = {figure_names[i].kind, figure_names[i].name};
    }
    names.back() = {FigureKind::average_cycles, "average cycles"};
    return names;
}

constexpr auto names_of(std::type_identity<CauseKind>)
{
    std::array<std::pair<CauseKind, const char*>, std::size(cause_kinds)> names{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        names[i] = {cause_kinds[i].kind, cause_kinds[i].name};
    }
    return names;
}

// An enumeration with a table of names.
template <class T>
concept Named = std::is_enum_v<T> && requires
{
    names_of(std::type_identity<T>{});
};

// The value's name; "" for a value without one.
template <Named T>
constexpr std::string_view name_of(T value)
{
    for (const auto& [named, name] : names_of(std::type_identity<T>{})) {
        if (named == value) {
            return name;
        }
    }
    return "";
}

// The value of that name, or none.
template <Named T>
constexpr std::optional<T> value_named(std::string_view name)
{
    for (const auto& [named, known] : names_of(std::type_identity<T>{})) {
        if (name == known) {
            return named;
        }
    }
    return std::nullopt;
}

// Every name, in the table's order.
template <Named T>
std::vector<std::string> every_name()
{
    std::vector<std::string> names;
    for (const auto& [named, name] : names_of(std::type_identity<T>{})) {
        names.emplace_back(name);
    }
    return names;
}
