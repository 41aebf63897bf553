// Running a child process with its output captured and a time limit, used by the suite runner
// and by the tests that start the programs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "descriptor.h"

// What a finished child wrote and how it ended.
struct ChildRun {
    std::string out;
    std::string err;
    int exit_status = -1;   // -1 when a signal ended it
    int end_signal = 0;     // the signal that ended it, else 0
    bool timed_out = false; // the time limit passed and its process group was killed
    std::chrono::nanoseconds elapsed{};
};

// A started child: its process ID (also its process group), the write end of its standard input
// with what is still to be written there, and the read ends of its output.
struct StartedChild {
    pid_t pid = -1;
    Descriptor input;
    std::string pending_input;
    Descriptor out;
    Descriptor err;
    std::chrono::steady_clock::time_point started_at;
};

// Fork a child in a process group of its own, its standard input on a pipe that receives input at
// once as far as the pipe takes it and the rest while collect_child runs, then closed; its standard
// output and error on pipes; and run in_child there (the child exits with status 0 should it return). Throws std::runtime_error, naming the step,
// when a pipe or the fork cannot be had.
StartedChild start_child(const std::function<void()>& in_child, std::string input);

// Feed the child's input while reading its output, and wait for it and for every process that
// still holds its output streams; at the deadline kill its whole group. Nothing of the group
// outlives the call, and the caller's signal dispositions are left as they were.
ChildRun collect_child(StartedChild& child, std::chrono::steady_clock::time_point deadline);

// start_child, then collect_child with the time limit counted from the start.
ChildRun run_child(const std::function<void()>& in_child, std::string input, std::chrono::milliseconds time_limit);

// The argument vector for execv, built before the fork: the child allocates nothing.
std::vector<char*> argument_vector(const std::vector<std::string>& command);

// In the child: replace the process with the program; its path, the reason, and status 127
// when that fails.
[[noreturn]] void exec_program(const std::vector<char*>& arguments);
