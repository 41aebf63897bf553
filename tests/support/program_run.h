// Running a built program (or a piece of code in a child process) and capturing what it writes.
#pragma once

#include <sys/types.h>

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

// A program started in its own process group and left running, its output streams on pipes.
// stop(), or the end of the object, kills the whole group and reaps the program.
class StartedProgram {
public:
    // Start the program (command[0] is the path), as run_program does; of setup.input it gets at once
    // what the pipe takes (64 KiB), the rest when it is stopped. setup.time_limit is not used.
    explicit StartedProgram(const std::vector<std::string>& command, const ProgramSetup& setup = {});
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    // The program's process ID.
    pid_t pid() const { return child_.pid; }
    // When the program was started, just before its fork.
    std::chrono::steady_clock::time_point started_at() const { return child_.started_at; }
    // Kill the group, reap the program and return what it wrote and how it ended (end_signal
    // SIGKILL unless it had ended by itself); an empty result once it has been stopped.
    ProgramRun stop();
    // Wait for the program to end by itself, its group killed at the limit (timed_out then), and
    // return what it wrote and how it ended; an empty result once it has been stopped.
    ProgramRun wait(std::chrono::milliseconds limit);

private:
    StartedChild child_;
};

// Run echocli with its arguments and input, started as from a shell: with no descriptor open
// beyond the standard three, so that it opens its device as descriptor 3.
ProgramRun run_echocli(const std::vector<std::string>& arguments, const std::string& input);

// Run code in a forked child with its standard streams captured; status 0 if the code returns.
ProgramRun run_in_child(const std::function<void()>& code, const ProgramSetup& setup = {});

// The lines of a text, without their newlines; a last line without newline counts too.
std::vector<std::string> split_lines(const std::string& text);
