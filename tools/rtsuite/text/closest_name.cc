/*
 * Suggests a known name for a mistyped one, in two passes. A text that begins exactly one name
 * gets that name at once. Otherwise the names are scanned by edit distance, and the nearest within
 * the allowance wins unless another is equally near.
 */
#include "closest_name.h"

#include <algorithm>

namespace {

// The edits (insertions, deletions, substitutions, swaps of neighbours) that make one text the
// other: the optimal string alignment distance.
size_t edit_distance(std::string_view from, std::string_view to)
{
    // distance[i][j]: between from's first i characters and to's first j.
    std::vector<std::vector<size_t>> distance(from.size() + 1, std::vector<size_t>(to.size() + 1));
    // Against an empty text each character costs one edit; these borders are what the recurrence
    // below starts from.
    for (size_t i = 0; i <= from.size(); ++i) {
        distance[i][0] = i;
    }
    for (size_t j = 0; j <= to.size(); ++j) {
        distance[0][j] = j;
    }
    for (size_t i = 1; i <= from.size(); ++i) {
        for (size_t j = 1; j <= to.size(); ++j) {
            const size_t substitution = distance[i - 1][j - 1] + (from[i - 1] == to[j - 1] ? 0 : 1);
            distance[i][j] = std::min({distance[i - 1][j] + 1, distance[i][j - 1] + 1, substitution});
            // A swap of neighbours costs one edit on top of the texts before the pair: "ab" to
            // "ba" is distance[0][0] + 1 = 1, where substitutions alone would give 2.
            if (i > 1 && j > 1 && from[i - 1] == to[j - 2] && from[i - 2] == to[j - 1]) {
                distance[i][j] = std::min(distance[i][j], distance[i - 2][j - 2] + 1);
            }
        }
    }
    return distance[from.size()][to.size()];
}

} // namespace

std::optional<std::string> closest_name(std::string_view text, const std::vector<std::string>& names)
{
    const auto begun = [&](const std::string& name) { return name.starts_with(text); };
    // An empty text begins every name, so it is kept out here. When several names match, distance
    // decides: "run" among "run" and "runner" still finds "run", at distance 0.
    if (!text.empty() && std::count_if(names.begin(), names.end(), begun) == 1) {
        return *std::find_if(names.begin(), names.end(), begun);
    }
    // A text of 8 characters may be 2 edits off; one of 2 characters may still be 1 off.
    const size_t allowed = std::max<size_t>(1, text.size() / 3);
    std::optional<std::string> closest;
    // Starts one above the allowance, so a name is first taken only at a distance of at most
    // allowed.
    size_t closest_distance = allowed + 1;
    bool tied = false;
    for (const std::string& name : names) {
        const size_t distance = edit_distance(text, name);
        if (distance < closest_distance) {
            closest = name;
            closest_distance = distance;
            // A strictly nearer name voids a tie among farther ones.
            tied = false;
        } else if (distance == closest_distance) {
            tied = true;
        }
    }
    return tied ? std::nullopt : closest;
}
