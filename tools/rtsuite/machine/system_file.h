// Reading the kernel's one-value files of /proc and /sys under a root directory, so that tests can
// point the readers at a tree of sample files.
#pragma once

#include <optional>
#include <string>

// The text of root/relative_path without its final newline, or none when it cannot be read.
std::optional<std::string> read_system_file(const std::string& root, const std::string& relative_path);
