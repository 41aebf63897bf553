// Checks shared by the tests of the cycle benchmarks: result lines, commands, failing threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program_run.h"

// The fields of one result line.
struct ResultLine {
    long identity;
    std::uint64_t total;
    std::uint64_t average;
};

// Parse identity "\t: cycles - " total label average, all of the line and nothing else.
std::optional<ResultLine> parse_result_line(std::string_view line, std::string_view label);

// The command that starts a built program with the given options.
std::vector<std::string> program_command(std::string_view program, const std::vector<std::string>& options);

// Whether this process may set up runs in which thread creation fails.
bool can_make_thread_creation_fail();

// A set-up under which the program's first pthread_create fails with EAGAIN: a stack-size limit
// beyond the address space becomes the default stack size of new threads, which cannot be mapped.
ProgramSetup thread_creation_failing();
