// A file the runner writes a report to, opened before the run, so that a path it cannot write is
// refused before the first program starts rather than after the whole suite has run.
#pragma once

#include <string>

#include "descriptor.h"
#include "step_failure.h"

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // A file that open created and nothing was written to is removed: a run that is stopped or
    // refused leaves no empty report behind.
    ~OutputFile();

    // Open path for writing, creating it if it is missing; what it holds stays until replace_content.
    // Throws StepFailure "cannot write PATH: reason" when it cannot be written.
    void open(const std::string& path);

    // Replace the file's content with text; throws StepFailure "cannot write PATH: reason".
    void replace_content(const std::string& text);

    // Whether open succeeded.
    bool is_open() const { return file_.is_open(); }

private:
    // Throw the StepFailure of errno.
    [[noreturn]] void fail() const;

    std::string path_;
    Descriptor file_;
    bool created_unwritten_ = false;
};
