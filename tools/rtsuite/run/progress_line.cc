/*
 * Keeps one line on standard error up to date in place, and does nothing when not shown.
 */
#include "progress_line.h"

#include <cstdio>

ProgressLine::ProgressLine(bool shown) : shown_(shown), start_(std::chrono::steady_clock::now()) {}

ProgressLine::~ProgressLine()
{
    if (shown_) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
    }
}

void ProgressLine::show(const BenchmarkProgram& program, const std::string& step) const
{
    if (!shown_) {
        return;
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // Return and erase-to-end come first, so a shorter text leaves no remains; the precision
    // bounds a name that need not be null-terminated.
    std::fprintf(stderr, "\r\033[Krtsuite: %.*s %s, %.1f s elapsed", static_cast<int>(program.name.size()),
                 program.name.data(), step.c_str(), elapsed);
    std::fflush(stderr);
}
