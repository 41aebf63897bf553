#include "program_run.h"

#include <signal.h>

namespace {

// Apply the setup in the child, then run the code there.
ProgramRun run_with_setup(const std::function<void()>& code, const ProgramSetup& setup)
{
    return run_child(
        [&] {
            sigset_t mask;
            sigemptyset(&mask);
            for (int signal_number : setup.blocked_signals) {
                sigaddset(&mask, signal_number);
            }
            sigprocmask(SIG_SETMASK, &mask, nullptr);
            if (setup.before_exec) {
                setup.before_exec();
            }
            code();
        },
        setup.input, setup.time_limit);
}

} // namespace

std::string program_path(std::string_view name)
{
    return std::string(RTSUITE_BIN_DIR) + "/" + std::string(name);
}

ProgramRun run_program(const std::vector<std::string>& command, const ProgramSetup& setup)
{
    const std::vector<char*> arguments = argument_vector(command);
    return run_with_setup([&] { exec_program(arguments); }, setup);
}

ProgramRun run_in_child(const std::function<void()>& code, const ProgramSetup& setup)
{
    return run_with_setup(code, setup);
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
        start = end + 1;
    }
    return lines;
}
