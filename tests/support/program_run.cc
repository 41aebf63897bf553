/*
 * Wraps a command or a function in a closure that prepares signals and runs the caller's hook
 * inside the child, then hands it to the child-process helpers. One-shot runs start and collect in
 * a single call, while StartedProgram splits the two. Its stored pid doubles as state: positive
 * until stop() or wait() has collected the child, -1 afterwards.
 */
#include "program_run.h"

#include <signal.h>
#include <unistd.h>

namespace {

// The child's side of a setup: its signal mask and before_exec, then the code.
std::function<void()> with_setup(const std::function<void()>& code, const ProgramSetup& setup)
{
    // Both captures are references, so the closure must run before the caller's full expression
    // ends and its temporaries die.
    return [&code, &setup] {
        sigset_t mask;
        sigemptyset(&mask);
        for (int signal_number : setup.blocked_signals) {
            sigaddset(&mask, signal_number);
        }
        // SIG_SETMASK replaces the inherited mask, so signals not listed are unblocked; the mask
        // survives exec.
        sigprocmask(SIG_SETMASK, &mask, nullptr);
        if (setup.before_exec) {
            setup.before_exec();
        }
        code();
    };
}

} // namespace

std::string program_path(std::string_view name)
{
    return std::string(RTSUITE_BIN_DIR) + "/" + std::string(name);
}

ProgramRun run_program(const std::vector<std::string>& command, const ProgramSetup& setup)
{
    const std::vector<char*> arguments = argument_vector(command);
    return run_child(with_setup([&] { exec_program(arguments); }, setup), setup.input, setup.time_limit);
}

StartedProgram::StartedProgram(const std::vector<std::string>& command, const ProgramSetup& setup)
{
    const std::vector<char*> arguments = argument_vector(command);
    child_ = start_child(with_setup([&] { exec_program(arguments); }, setup), setup.input);
}

StartedProgram::~StartedProgram()
{
    stop();
}

ProgramRun StartedProgram::stop()
{
    if (child_.pid <= 0) {
        return {}; // stopped already: there is no group left to kill
    }
    // The negative pid signals the whole group; killing first keeps the collection below from
    // waiting on a running program.
    kill(-child_.pid, SIGKILL);
    const ProgramRun run = collect_child(child_, std::chrono::steady_clock::now() + std::chrono::seconds(10));
    child_.pid = -1;
    return run;
}

ProgramRun StartedProgram::wait(std::chrono::milliseconds limit)
{
    if (child_.pid <= 0) {
        return {};
    }
    const ProgramRun run = collect_child(child_, std::chrono::steady_clock::now() + limit);
    // Makes the destructor's stop() a no-op, as the kernel may reuse a reaped pid.
    child_.pid = -1;
    return run;
}

ProgramRun run_echocli(const std::vector<std::string>& arguments, const std::string& input)
{
    std::vector<std::string> command = {program_path("echocli")};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ProgramSetup setup;
    setup.input = input;
    setup.before_exec = [] { close_range(3, ~0U, 0); };
    return run_program(command, setup);
}

ProgramRun run_in_child(const std::function<void()>& code, const ProgramSetup& setup)
{
    return run_child(with_setup(code, setup), setup.input, setup.time_limit);
}

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        // "a\n\nb\n" gives "a", "" and "b": the final newline adds no empty line.
        start = end + 1;
    }
    return lines;
}
