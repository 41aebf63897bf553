// Which arguments of a command line name an option, as CLI11 tells them apart from values.
#pragma once

#include <string>
#include <string_view>

// Whether argument names an option: "--name", "--name=value" or "-x...", but neither "--", nor "-",
// nor a negative number, which CLI11 takes as a value, nor "---", which it takes as a positional,
// nor "--=x", which names nothing.
bool names_option(std::string_view argument);

// The option argument names, without any "=value": "--json" of "--json=x.json".
std::string option_name(std::string_view argument);
