#include "text_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "output_file.h"

namespace {

using OpenFile = std::unique_ptr<FILE, decltype(&std::fclose)>;

[[noreturn]] void fail(const char* step, const std::string& path, int error)
{
    throw StepFailure(std::string(step) + " " + path + ": " + std::strerror(error));
}

} // namespace

std::string read_text_file(const std::string& path)
{
    const OpenFile file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        fail("cannot read", path, errno);
    }
    std::string text;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        text.append(buffer, got);
    }
    if (std::ferror(file.get())) {
        fail("cannot read", path, errno);
    }
    return text;
}

void write_text_file(const std::string& path, const std::string& text)
{
    OutputFile file;
    if (!file.open(path) || !file.replace_content(text)) {
        fail("cannot write", path, errno);
    }
}
