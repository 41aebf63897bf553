// The progress line on standard error while a session runs: which program, which run, the time
// since the session began.
#pragma once

#include <chrono>
#include <string>

#include "catalogue.h"

class ProgressLine {
public:
    explicit ProgressLine(bool shown);
    // Clears the line, at a stop too.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void show(const BenchmarkProgram& program, const std::string& step) const;

private:
    bool shown_;
    std::chrono::steady_clock::time_point start_;
};
