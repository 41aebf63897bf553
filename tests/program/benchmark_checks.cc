#include "benchmark_checks.h"

#include <sys/resource.h>

#include <charconv>

namespace {

// 256 TiB: more than the 128 TiB of a user address space with 4-level page tables.
constexpr rlim_t unmappable_stack = rlim_t{1} << 48;

// Consume the decimal number at the front of text into value; false if there is none.
template <typename Number>
bool take_number(std::string_view& text, Number& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data() || text.front() == '-' || text.front() == '+') {
        return false;
    }
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return true;
}

// Consume expected at the front of text; false if text does not start with it.
bool take_text(std::string_view& text, std::string_view expected)
{
    if (!text.starts_with(expected)) {
        return false;
    }
    text.remove_prefix(expected.size());
    return true;
}

} // namespace

std::optional<ResultLine> parse_result_line(std::string_view line, std::string_view label)
{
    ResultLine result{};
    if (take_number(line, result.identity) && take_text(line, "\t: cycles - ") && take_number(line, result.total) &&
        take_text(line, label) && take_number(line, result.average) && line.empty()) {
        return result;
    }
    return std::nullopt;
}

std::vector<std::string> program_command(std::string_view program, const std::vector<std::string>& options)
{
    std::vector<std::string> command = {program_path(program)};
    command.insert(command.end(), options.begin(), options.end());
    return command;
}

bool can_make_thread_creation_fail()
{
    rlimit stack;
    return getrlimit(RLIMIT_STACK, &stack) == 0 && (stack.rlim_max == RLIM_INFINITY || stack.rlim_max >= unmappable_stack);
}

ProgramSetup thread_creation_failing()
{
    ProgramSetup setup;
    setup.before_exec = [] {
        rlimit stack;
        getrlimit(RLIMIT_STACK, &stack);
        stack.rlim_cur = unmappable_stack;
        setrlimit(RLIMIT_STACK, &stack);
    };
    return setup;
}
