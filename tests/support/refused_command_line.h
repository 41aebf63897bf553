// Checking that a program refuses bad command lines with the suite's messages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A bad command line and the answer it must get: out exactly on standard output, diagnostic
// within standard error (empty: anything), and status 1.
struct RefusedCommandLine {
    std::vector<std::string> options;
    const char* out;
    const char* diagnostic;
};

// Run the built program with each command line in turn and check its answer, as GoogleTest
// expectations.
void expect_refused(std::string_view program, const std::vector<RefusedCommandLine>& cases);
