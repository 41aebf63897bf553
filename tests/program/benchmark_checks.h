// Checks shared by the tests of the cycle benchmarks: result lines, refused command lines and
// failed thread creations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output_parse.h"

// The fields of one result line of a measuring thread.
struct ThreadResultLine {
    long identity;
    std::uint64_t total;
    std::uint64_t average;
};

// The distributions of a run with -H: its last lines, two for each of the identities, in their
// order, each distribution of count values (the reader takes only figures in order and histograms
// that add up to the count). Returns them, or fails the test and returns none.
std::vector<ParsedDistribution> expect_distributions(const std::string& out, const std::vector<std::string>& identities,
                                                     std::uint64_t count);

// Parse thread number "\t: cycles - " total label average, all of the line and nothing else.
std::optional<ThreadResultLine> parse_thread_result_line(std::string_view line, std::string_view label);

// An unsigned decimal filling the whole text (a process or thread number), or none.
std::optional<long> whole_decimal(std::string_view text);

// The command that starts a built program with the given options.
std::vector<std::string> program_command(std::string_view program, const std::vector<std::string>& options);

// A command line that the program must refuse: what it then writes on standard output, and a
// piece of getopt's diagnostic on standard error ("" where none is expected).
struct RefusedCommandLine {
    std::vector<std::string> options;
    const char* out;
    const char* diagnostic;
};

// Run the program with each command line; each must end with its output and status 1.
void expect_refusals(std::string_view program, const std::vector<RefusedCommandLine>& command_lines);

// Run the program so that its first thread creation fails with EAGAIN and check what it writes and
// its status 1; the test is skipped where the stack-size limit cannot be raised far enough.
void expect_failed_thread_creation(std::string_view program, const std::vector<std::string>& options,
                                   const std::string& out, const std::string& err);
