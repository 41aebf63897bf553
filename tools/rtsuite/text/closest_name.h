// The known name that a mistyped one most likely meant, for "did you mean ...?".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The one name that text begins, else the one nearest to it within a third of its length in
// edits (at least one; a swap of two neighbours is one edit); none when no name is that near or
// two are equally near.
std::optional<std::string> closest_name(std::string_view text, const std::vector<std::string>& names);
