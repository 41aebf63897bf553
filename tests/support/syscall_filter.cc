/*
 * Turns rules into a BPF program while the constructor runs in the parent, where allocation and
 * exceptions are fine, and keeps only the finished instructions. install() then merely points the
 * kernel at that array, so it can run between fork and exec.
 */
#include "syscall_filter.h"

#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void fail(const char* step, int error)
{
    throw std::runtime_error(std::string(step) + ": " + std::strerror(error));
}

} // namespace

SyscallFilter::SyscallFilter(const std::vector<SyscallRule>& rules)
{
    const std::unique_ptr<void, decltype(&seccomp_release)> context(seccomp_init(SCMP_ACT_ALLOW), seccomp_release);
    if (!context) {
        throw std::runtime_error("seccomp_init failed");
    }
    for (const SyscallRule& rule : rules) {
        // The rule's arguments must all match for it to apply; libseccomp returns a negative errno
        // value on failure, hence the sign change below.
        const int result =
            seccomp_rule_add_array(context.get(), SCMP_ACT_ERRNO(static_cast<unsigned>(rule.error)), rule.syscall,
                                   static_cast<unsigned>(rule.arguments.size()), rule.arguments.data());
        if (result < 0) {
            fail("seccomp rule", -result);
        }
    }
    // libseccomp writes the compiled program only to a descriptor.
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::tmpfile(), std::fclose);
    if (!file) {
        fail("filter file", errno);
    }
    const int descriptor = fileno(file.get());
    const int exported = seccomp_export_bpf(context.get(), descriptor);
    if (exported < 0) {
        fail("seccomp export", -exported);
    }
    const off_t size = lseek(descriptor, 0, SEEK_END);
    if (size < 0) {
        fail("filter size", errno);
    }
    // The file is a plain array of instructions, 8 bytes each: 80 bytes make 10 entries.
    program_.resize(static_cast<size_t>(size) / sizeof(sock_filter));
    const size_t bytes = program_.size() * sizeof(sock_filter);
    // pread takes its own offset, so the position lseek left at the end does not matter.
    if (pread(descriptor, program_.data(), bytes, 0) != static_cast<ssize_t>(bytes)) {
        fail("filter read", errno);
    }
}

void SyscallFilter::install() const
{
    const sock_fprog program{static_cast<unsigned short>(program_.size()), const_cast<sock_filter*>(program_.data())};
    // Without no_new_privs the kernel refuses a filter from a process lacking CAP_SYS_ADMIN, so
    // this order matters.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        static constexpr char message[] = "syscall filter install failed\n";
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
        _exit(127);
    }
}
