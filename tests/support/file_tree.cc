/*
 * Makes a uniquely named directory on construction, lets write() fill it, and deletes the whole
 * tree in the destructor, where removal errors are dropped.
 */
#include "file_tree.h"

#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <system_error>

FileTree::FileTree()
{
    char pattern[] = "/tmp/rtsuite-files-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    directory_ = pattern;
}

FileTree::~FileTree()
{
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

void FileTree::write(const std::string& relative_path, const std::string& text) const
{
    const std::filesystem::path path = directory_ / relative_path;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path);
    file << text;
    // Closing flushes the buffer, so the check below also catches a write that fails only then.
    file.close();
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}
