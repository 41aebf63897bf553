// Running a built program (or a piece of code in a child process) and capturing what it writes.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"

// What a finished child wrote and how it ended.
using ProgramRun = ChildRun;

// How to start the child.
struct ProgramSetup {
    std::string input;                            // written to its standard input, then closed
    std::vector<int> blocked_signals;             // blocked in the mask it inherits
    std::function<void()> before_exec;            // runs in the child; async-signal-safe calls only
    std::chrono::milliseconds time_limit{60'000}; // then its whole process group is killed
};

// The path of a program built by this project.
std::string program_path(std::string_view name);

// Run a program with its arguments (command[0] is the path) and wait for it and for every
// process that still holds its output streams. Nothing of its process group outlives the call.
ProgramRun run_program(const std::vector<std::string>& command, const ProgramSetup& setup = {});

// Run code in a forked child with its standard streams captured; status 0 if the code returns.
ProgramRun run_in_child(const std::function<void()>& code, const ProgramSetup& setup = {});

// The lines of a text, without their newlines; a last line without newline counts too.
std::vector<std::string> split_lines(const std::string& text);
