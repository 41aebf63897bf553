/*
 * Turns the text a benchmark run prints into checked values, and starts programs under conditions
 * they must reject. The parsing helpers answer with an empty optional and leave the verdict to the
 * caller, while the expect functions record failures in the running test themselves. Both
 * functions that start a program build its command line through program_command, then compare the
 * captured output and exit status. Nothing is kept between calls.
 */
#include "benchmark_checks.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <charconv>

#include "program_run.h"

namespace {

// 256 TiB: more than the 128 TiB of a user address space with 4-level page tables.
constexpr rlim_t unmappable_stack = rlim_t{1} << 48;

} // namespace

std::optional<ThreadResultLine> parse_thread_result_line(std::string_view line, std::string_view label)
{
    const std::optional<ResultLine> parsed = parse_result_line(line);
    // The label must match exactly, so a line of another benchmark is rejected even if its numbers
    // parse.
    if (!parsed || parsed->label != label) {
        return std::nullopt;
    }
    const std::optional<long> identity = whole_decimal(parsed->identity);
    if (!identity) {
        return std::nullopt;
    }
    return ThreadResultLine{*identity, parsed->total, parsed->average};
}

std::vector<ParsedDistribution> expect_distributions(const std::string& out, const std::vector<std::string>& identities,
                                                     std::uint64_t count)
{
    const std::vector<std::string> lines = split_lines(out);
    if (lines.size() < 2 * identities.size()) {
        ADD_FAILURE() << "fewer lines than two per identity: " << out;
        return {};
    }
    std::string distribution_lines;
    // Counts back from the end, so result lines and a trace may come before: with 7 lines and 2
    // identities it takes indexes 3 to 6. The size check above keeps this unsigned subtraction
    // from wrapping.
    for (size_t line = lines.size() - 2 * identities.size(); line < lines.size(); ++line) {
        distribution_lines += lines[line] + "\n";
    }
    const ParsedOutput parsed = parse_output(distribution_lines, false);
    EXPECT_TRUE(parsed.unrecognised.empty()) << out;
    std::vector<std::string> parsed_identities;
    for (const ParsedDistribution& distribution : parsed.distributions) {
        parsed_identities.push_back(distribution.identity);
        EXPECT_EQ(distribution.distribution.summary.count, count) << out;
    }
    EXPECT_EQ(parsed_identities, identities) << out;
    // Other identities, or the same in another order, give an empty vector, so a caller may pair
    // entries with its own list by index. A wrong count only records a failure.
    return parsed_identities == identities ? parsed.distributions : std::vector<ParsedDistribution>{};
}

std::optional<long> whole_decimal(std::string_view text)
{
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts a minus sign, hence the separate test. It stops at the first non-digit,
    // so "12abc" fails the end comparison, and a value too large for long sets error.
    if (text.empty() || text.front() == '-' || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::vector<std::string> program_command(std::string_view program, const std::vector<std::string>& options)
{
    std::vector<std::string> command = {program_path(program)};
    command.insert(command.end(), options.begin(), options.end());
    return command;
}

void expect_refusals(std::string_view program, const std::vector<RefusedCommandLine>& command_lines)
{
    for (const RefusedCommandLine& command_line : command_lines) {
        const ProgramRun run = run_program(program_command(program, command_line.options));
        EXPECT_EQ(run.out, command_line.out) << testing::PrintToString(command_line.options);
        EXPECT_NE(run.err.find(command_line.diagnostic), std::string::npos) << run.err;
        EXPECT_EQ(run.exit_status, 1);
    }
}

void expect_failed_thread_creation(std::string_view program, const std::vector<std::string>& options,
                                   const std::string& out, const std::string& err)
{
    rlimit stack;
    // Without privileges a process can raise its soft limit only up to the hard one.
    if (getrlimit(RLIMIT_STACK, &stack) != 0 ||
        (stack.rlim_max != RLIM_INFINITY && stack.rlim_max < unmappable_stack)) {
        GTEST_SKIP() << "the stack-size limit cannot be raised far enough to make thread creation fail";
    }
    // The limit becomes the default stack size of new threads, and such a stack cannot be mapped.
    ProgramSetup setup;
    // Resource limits survive an exec, so the program starts with this one. Reading the limits
    // first leaves the hard limit as it was.
    setup.before_exec = [] {
        rlimit raised;
        getrlimit(RLIMIT_STACK, &raised);
        raised.rlim_cur = unmappable_stack;
        setrlimit(RLIMIT_STACK, &raised);
    };
    const ProgramRun run = run_program(program_command(program, options), setup);
    EXPECT_EQ(run.out, out);
    EXPECT_EQ(run.err, err);
    EXPECT_EQ(run.exit_status, 1);
}
