// An option whose value is one of an enumeration's names (value_names.h), checked against them and
// read into its setting as the value: the command line's one conversion of a name.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <type_traits>

#include "value_names.h"

// Add name to command, read into target (an enumeration of T's, or an optional one), its names
// offered and a value given as --help's default.
template <Named T, class Target>
CLI::Option* add_named_option(CLI::App& command, const std::string& name, Target& target,
                              const std::string& description)
{
    CLI::Option* option = command.add_option_function<std::string>(
        name, [&target](const std::string& text) { target = *value_named<T>(text); }, description);
    option->check(CLI::IsMember(every_name<T>()));
    if constexpr (std::is_same_v<Target, T>) {
        option->default_str(std::string(name_of(target)));
    }
    return option;
}
