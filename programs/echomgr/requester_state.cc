#include "requester_state.h"

#include <signal.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The whole of a file of /proc, or nothing when it cannot be read.
std::string proc_file(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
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

// The number of the named line, in the given base; 0 when the line is missing.
std::uint64_t line_number(std::string_view status, std::string_view name, int base)
{
    const std::string_view value = line_value(status, name);
    std::uint64_t number = 0;
    std::from_chars(value.data(), value.data() + value.size(), number, base);
    return number;
}

} // namespace

// The kernel itself marks a dying thread with SIGKILL, but only when the thread can take the
// fatal signal at once: one that already has a signal waiting (a stop, or a caught signal held
// back while it waits in a FUSE request) keeps the fatal one pending unmarked, and dies with it
// as soon as its call returns.
bool fatal_signal_pending(std::string_view status)
{
    const std::uint64_t pending = line_number(status, "SigPnd", 16) | line_number(status, "ShdPnd", 16);
    if ((pending & signal_bit(SIGKILL)) != 0) {
        return true;
    }
    if (line_number(status, "TracerPid", 10) != 0) {
        return false; // the debugger decides what becomes of the signal
    }
    const std::uint64_t taken_care_of = line_number(status, "SigBlk", 16) | line_number(status, "SigIgn", 16) |
                                        line_number(status, "SigCgt", 16) | not_fatal_by_default;
    return (pending & ~taken_care_of) != 0;
}

bool requester_dying(pid_t thread)
{
    if (thread <= 0) {
        return false;
    }
    const std::string id = std::to_string(thread);
    return fatal_signal_pending(proc_file("/proc/" + id + "/task/" + id + "/status"));
}
