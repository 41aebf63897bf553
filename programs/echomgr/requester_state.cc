#include "requester_state.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <string>

namespace {

// A short file of /proc, whose text one read returns whole, or nothing when it cannot be read.
// No stream is used: its buffer would be taken from the heap for every request.
std::string proc_file(const std::string& path)
{
    char text[4096];
    ssize_t length = -1;
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file >= 0) {
        length = read(file, text, sizeof text);
        close(file);
    }
    return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

// The value that follows "name:" and blanks at the start of a line of text, or an empty view.
std::string_view line_value(std::string_view text, std::string_view name)
{
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        if (line.size() > name.size() && line.substr(0, name.size()) == name && line[name.size()] == ':') {
            line.remove_prefix(name.size() + 1);
            line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
            return line;
        }
        start = end + 1;
    }
    return {};
}

// The bit of a signal in the signal sets of a status text.
constexpr std::uint64_t signal_bit(int signal_number)
{
    return std::uint64_t{1} << (signal_number - 1);
}

// Signals whose default action is to be ignored or to stop the process.
constexpr std::uint64_t not_fatal_by_default = signal_bit(SIGCHLD) | signal_bit(SIGURG) | signal_bit(SIGWINCH) |
                                               signal_bit(SIGCONT) | signal_bit(SIGSTOP) | signal_bit(SIGTSTP) |
                                               signal_bit(SIGTTIN) | signal_bit(SIGTTOU);

// The number of the named line, in the given base; nothing when the line is missing.
std::optional<std::uint64_t> line_number(std::string_view text, std::string_view name, int base)
{
    const std::string_view value = line_value(text, name);
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number, base);
    if (error != std::errc() || end == value.data()) {
        return std::nullopt;
    }
    return number;
}

// A signal set of a status text; empty when the line is missing.
std::uint64_t signal_set(std::string_view status, std::string_view name)
{
    return line_number(status, name, 16).value_or(0);
}

// The path of a file of /proc about one thread.
std::string thread_file(pid_t thread, const char* name)
{
    const std::string id = std::to_string(thread);
    return "/proc/" + id + "/task/" + id + "/" + name;
}

// A vectored call's number, and the kind of call it is.
struct VectoredCallNumber {
    long number;
    CallKind kind;
};

// The vectored calls, of x86-64 and of i386 (whose numbers name, on x86-64, calls that send no
// read or write: sched_getscheduler, sched_get_priority_max, io_pgetevents, rseq, and none).
constexpr VectoredCallNumber vectored_call_numbers[] = {
    {SYS_readv, CallKind::read},   {SYS_preadv, CallKind::read},   {SYS_preadv2, CallKind::read},
    {SYS_writev, CallKind::write}, {SYS_pwritev, CallKind::write}, {SYS_pwritev2, CallKind::write},
    {145, CallKind::read},  // i386 readv
    {333, CallKind::read},  // i386 preadv
    {378, CallKind::read},  // i386 preadv2
    {146, CallKind::write}, // i386 writev
    {334, CallKind::write}, // i386 pwritev
    {379, CallKind::write}, // i386 pwritev2
};

// The fields of a system call text: the number, six arguments, the stack pointer, the program counter.
constexpr int syscall_fields = 9;

} // namespace

// The kernel itself marks a dying thread with SIGKILL, but only when the thread can take the
// fatal signal at once: one that already has a signal waiting (a stop, or a caught signal held
// back while it waits in a FUSE request) keeps the fatal one pending unmarked, and dies with it
// as soon as its call returns.
bool fatal_signal_pending(std::string_view status)
{
    const std::uint64_t pending = signal_set(status, "SigPnd") | signal_set(status, "ShdPnd");
    if ((pending & signal_bit(SIGKILL)) != 0) {
        return true;
    }
    if (line_number(status, "TracerPid", 10).value_or(0) != 0) {
        return false; // the debugger decides what becomes of the signal
    }
    const std::uint64_t taken_care_of = signal_set(status, "SigBlk") | signal_set(status, "SigIgn") |
                                        signal_set(status, "SigCgt") | not_fatal_by_default;
    return (pending & ~taken_care_of) != 0;
}

RequesterState state_in_status(std::string_view status)
{
    const std::string_view state = line_value(status, "State");
    if (!state.empty() && (state[0] == 'Z' || state[0] == 'X')) {
        return RequesterState::ended;
    }
    return fatal_signal_pending(status) ? RequesterState::dying : RequesterState::running;
}

RequesterWatch::RequesterWatch(pid_t thread)
{
    if (thread <= 0) {
        return;
    }
    status_file = open(thread_file(thread, "status").c_str(), O_RDONLY | O_CLOEXEC);
    if (status_file < 0 && (errno == ENOENT || errno == ESRCH)) {
        unwatched_state = RequesterState::ended;
    }
}

RequesterWatch::~RequesterWatch()
{
    if (status_file >= 0) {
        close(status_file);
    }
}

RequesterState RequesterWatch::look() const
{
    if (status_file < 0) {
        return unwatched_state;
    }
    // The kernel writes the text anew for each read from its start; once the thread has gone, the
    // read fails with ESRCH.
    char status[4096];
    const ssize_t length = pread(status_file, status, sizeof status, 0);
    if (length < 0) {
        return errno == ESRCH ? RequesterState::ended : RequesterState::running;
    }
    return state_in_status(std::string_view(status, static_cast<std::size_t>(length)));
}

std::optional<std::uint64_t> finished_calls(std::string_view io, CallKind kind)
{
    return line_number(io, kind == CallKind::read ? "syscr" : "syscw", 10);
}

std::optional<std::uint64_t> requester_finished_calls(pid_t thread, CallKind kind)
{
    if (thread <= 0) {
        return std::nullopt;
    }
    return finished_calls(proc_file(thread_file(thread, "io")), kind);
}

std::string vectored_call(std::string_view syscall_text, CallKind kind)
{
    while (!syscall_text.empty() && (syscall_text.back() == '\n' || syscall_text.back() == ' ')) {
        syscall_text.remove_suffix(1);
    }
    long number = 0;
    const auto [end, error] = std::from_chars(syscall_text.data(), syscall_text.data() + syscall_text.size(), number);
    if (error != std::errc() || end == syscall_text.data()) {
        return {}; // "running": the thread waits in no call
    }
    const auto fields = std::count(syscall_text.begin(), syscall_text.end(), ' ') + 1;
    // An io_uring worker, which makes no system call of its own, shows the call of the thread it
    // was made from, with a stack pointer and a program counter of 0.
    const bool own_call = fields == syscall_fields && !syscall_text.ends_with(" 0x0");
    const bool vectored =
        std::any_of(std::begin(vectored_call_numbers), std::end(vectored_call_numbers),
                    [&](const VectoredCallNumber& call) { return call.number == number && call.kind == kind; });
    return own_call && vectored ? std::string(syscall_text) : std::string();
}

std::string requester_vectored_call(pid_t thread, CallKind kind)
{
    if (thread <= 0) {
        return {};
    }
    return vectored_call(proc_file(thread_file(thread, "syscall")), kind);
}
