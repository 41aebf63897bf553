/*
 * Reads a file whole, in blocks, and turns a failure to open or read it into a StepFailure with
 * the system's reason.
 */
#include "text_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using OpenFile = std::unique_ptr<FILE, decltype(&std::fclose)>;

[[noreturn]] void cannot_read(const std::string& path)
{
    throw StepFailure("cannot read " + path + ": " + std::strerror(errno));
}

} // namespace

std::string read_text_file(const std::string& path)
{
    const OpenFile file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        cannot_read(path);
    }
    std::string text;
    char buffer[65536];
    size_t got = 0;
    // fread returns 0 at the end of the file and on an error alike, so ferror has to tell them
    // apart afterwards.
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        text.append(buffer, got);
    }
    if (std::ferror(file.get())) {
        cannot_read(path);
    }
    return text;
}
