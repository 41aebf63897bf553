// A temporary directory of sample files (a stand-in /proc and /sys, for one), removed with
// everything in it when the object ends.
#pragma once

#include <filesystem>
#include <string>

class FileTree {
public:
    // Create an empty directory under /tmp; throws std::system_error when it cannot be made.
    FileTree();
    ~FileTree();
    FileTree(const FileTree&) = delete;
    FileTree& operator=(const FileTree&) = delete;

    // The directory, with a final slash, as a root for readers of system files.
    std::string root() const { return directory_.string() + "/"; }
    // Write text to the relative path, creating its directories; throws when it cannot be written.
    void write(const std::string& relative_path, const std::string& text) const;

private:
    std::filesystem::path directory_;
};
