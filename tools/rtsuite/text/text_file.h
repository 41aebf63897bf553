// Whole text files read and written, with the system's reason when that fails.
#pragma once

#include <stdexcept>
#include <string>

// A file cannot be read or written, or does not hold what it should; what() names it and says why.
struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The file's whole content; throws FileError "cannot read PATH: reason".
std::string read_text_file(const std::string& path);

// Replace the file's content with text; throws FileError "cannot write PATH: reason".
void write_text_file(const std::string& path, const std::string& text);
