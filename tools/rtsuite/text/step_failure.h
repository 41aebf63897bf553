// The one way a step of the runner says that it failed: the command that took it prints what() as
// "rtsuite COMMAND: WHAT" and ends with its status.
#pragma once

#include <stdexcept>

// A step that failed; what() names it and says why ("cannot read PATH: No such file or directory",
// "PATH: programs[2].name: not a string", "--cpus 1023: processor 1023 is not among ...").
struct StepFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
