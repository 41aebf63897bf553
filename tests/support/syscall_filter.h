// A seccomp filter made in the test process and installed in a child just before it execs, so
// that the child only needs two system calls for it: a test makes a system call fail, or do
// nothing, in the program it starts.
#pragma once

#include <linux/filter.h>
#include <seccomp.h>

#include <vector>

// Calls of one system call whose arguments match fail with the error number (0: they return 0
// without doing anything).
struct SyscallRule {
    int syscall; // SCMP_SYS(name)
    int error;   // errno value, or 0
    // SCMP_A1(SCMP_CMP_EQ, value, 0) and so on, with the second datum too, which an equality
    // ignores, so that no field is left uninitialised; none: every call
    std::vector<scmp_arg_cmp> arguments;
};

// Every other call is let through.
class SyscallFilter {
public:
    // Compile the rules; throws std::runtime_error when libseccomp refuses one.
    explicit SyscallFilter(const std::vector<SyscallRule>& rules);

    // In the child: forbid new privileges and install the filter (async-signal-safe). A failure
    // ends the child with status 127 after a line on standard error.
    void install() const;

private:
    std::vector<sock_filter> program_;
};
