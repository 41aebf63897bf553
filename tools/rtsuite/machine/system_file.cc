/*
 * Reads a whole file below a root directory into a string, telling an unreadable file (none) from
 * an empty one ("").
 */
#include "system_file.h"

#include <filesystem>
#include <fstream>
#include <sstream>

std::optional<std::string> read_system_file(const std::string& root, const std::string& relative_path)
{
    // relative_path must not begin with a slash, or the path's / operator would drop root.
    std::ifstream file(std::filesystem::path(root) / relative_path);
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) {
        return std::nullopt;
    }
    std::string content = text.str();
    if (content.ends_with('\n')) {
        content.pop_back();
    }
    return content;
}
