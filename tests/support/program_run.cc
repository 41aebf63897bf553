#include "program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
    int read_end = -1;
    int write_end = -1;
};

Pipe make_pipe()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    return {ends[0], ends[1]};
}

// Read both streams until end of file or the deadline, whichever comes first.
bool drain(int out_fd, int err_fd, ProgramRun& run, Clock::time_point deadline)
{
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open_streams = 2;
    while (open_streams > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            throw std::runtime_error("poll failed");
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char chunk[4096];
            const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                sinks[i]->append(chunk, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open_streams;
            }
        }
    }
    return true;
}

// Wait for the child until the deadline; false if it is still running then.
bool reap(pid_t child, ProgramRun& run, Clock::time_point deadline)
{
    for (;;) {
        int status;
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            if (WIFEXITED(status)) {
                run.exit_status = WEXITSTATUS(status);
            } else if (WIFSIGNALED(status)) {
                run.end_signal = WTERMSIG(status);
            }
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A forked child and the read ends of its output pipes.
struct StartedChild {
    pid_t pid;
    int out_fd;
    int err_fd;
};

// Fork a child in a process group of its own that runs in_child with its streams on pipes.
StartedChild start_child(const std::function<void()>& in_child, const ProgramSetup& setup)
{
    Pipe input = make_pipe();
    Pipe out = make_pipe();
    Pipe err = make_pipe();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        setpgid(0, 0);
        dup2(input.read_end, STDIN_FILENO);
        dup2(out.write_end, STDOUT_FILENO);
        dup2(err.write_end, STDERR_FILENO);
        sigset_t mask;
        sigemptyset(&mask);
        for (int signal_number : setup.blocked_signals) {
            sigaddset(&mask, signal_number);
        }
        sigprocmask(SIG_SETMASK, &mask, nullptr);
        if (setup.before_exec) {
            setup.before_exec();
        }
        in_child();
        _exit(0);
    }
    // Set here too, so that the group exists before the parent may have to kill it.
    setpgid(child, child);
    close(input.read_end);
    close(out.write_end);
    close(err.write_end);

    // A program that never reads its input must not make the parent wait or die of SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    if (!setup.input.empty()) {
        [[maybe_unused]] const ssize_t written = write(input.write_end, setup.input.data(), setup.input.size());
    }
    close(input.write_end);
    return {child, out.read_end, err.read_end};
}

// Collect the child's output and status until the deadline, then kill what is left of its group.
ProgramRun collect_child(const StartedChild& child, Clock::time_point deadline)
{
    ProgramRun run;
    if (!drain(child.out_fd, child.err_fd, run, deadline) || !reap(child.pid, run, deadline)) {
        run.timed_out = true;
        kill(-child.pid, SIGKILL);
        drain(child.out_fd, child.err_fd, run, Clock::now() + std::chrono::seconds(10));
        reap(child.pid, run, Clock::now() + std::chrono::seconds(10));
    }
    // Anything of the group still running (a descendant that closed its streams) ends now.
    kill(-child.pid, SIGKILL);
    close(child.out_fd);
    close(child.err_fd);
    return run;
}

ProgramRun run_child(const std::function<void()>& in_child, const ProgramSetup& setup)
{
    return collect_child(start_child(in_child, setup), Clock::now() + setup.time_limit);
}

// The argument vector of a command, built before the fork: the child only executes it.
std::vector<char*> argument_vector(const std::vector<std::string>& command)
{
    std::vector<char*> arguments;
    for (const std::string& argument : command) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    return arguments;
}

// The child's part of starting a program: execute it, or end with status 127.
void exec_program(const std::vector<char*>& arguments)
{
    execv(arguments[0], arguments.data());
    std::perror("execv");
    _exit(127);
}

} // namespace

std::string program_path(std::string_view name)
{
    return std::string(RTSUITE_BIN_DIR) + "/" + std::string(name);
}

ProgramRun run_program(const std::vector<std::string>& command, const ProgramSetup& setup)
{
    const std::vector<char*> arguments = argument_vector(command);
    return run_child([&] { exec_program(arguments); }, setup);
}

StartedProgram::StartedProgram(const std::vector<std::string>& command, const ProgramSetup& setup)
    : started_at_(Clock::now())
{
    const std::vector<char*> arguments = argument_vector(command);
    const StartedChild child = start_child([&] { exec_program(arguments); }, setup);
    pid_ = child.pid;
    out_fd_ = child.out_fd;
    err_fd_ = child.err_fd;
}

StartedProgram::~StartedProgram()
{
    stop();
}

ProgramRun StartedProgram::stop()
{
    if (pid_ <= 0) {
        return {}; // stopped already: there is no group left to kill
    }
    kill(-pid_, SIGKILL);
    const ProgramRun run = collect_child({pid_, out_fd_, err_fd_}, Clock::now() + std::chrono::seconds(10));
    pid_ = -1;
    return run;
}

ProgramRun run_in_child(const std::function<void()>& code, const ProgramSetup& setup)
{
    return run_child(
        [&] {
            code();
            std::fflush(nullptr);
        },
        setup);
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
