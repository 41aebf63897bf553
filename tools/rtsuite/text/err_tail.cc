/*
 * Collects the lines that are not empty, then joins the last few without a final end of line;
 * empty input gives an empty text.
 */
#include "err_tail.h"

#include <sstream>
#include <vector>

std::string err_tail(const std::string& err)
{
    constexpr size_t kept_lines = 3;
    std::vector<std::string> lines;
    std::istringstream stream(err);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    std::string kept;
    // The sizes are unsigned, so the subtraction must not go below zero: 5 lines start at index 2,
    // 2 lines at 0.
    for (size_t index = lines.size() > kept_lines ? lines.size() - kept_lines : 0; index < lines.size(); ++index) {
        kept += (kept.empty() ? "" : "\n") + lines[index];
    }
    return kept;
}
