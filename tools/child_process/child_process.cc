#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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
bool drain(int out_fd, int err_fd, ChildRun& run, Clock::time_point deadline)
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
bool reap(pid_t child, ChildRun& run, Clock::time_point deadline)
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

} // namespace

StartedChild start_child(const std::function<void()>& in_child, const std::string& input)
{
    Pipe input_pipe = make_pipe();
    Pipe out = make_pipe();
    Pipe err = make_pipe();
    std::fflush(nullptr);
    const Clock::time_point started_at = Clock::now();
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        setpgid(0, 0);
        dup2(input_pipe.read_end, STDIN_FILENO);
        dup2(out.write_end, STDOUT_FILENO);
        dup2(err.write_end, STDERR_FILENO);
        in_child();
        std::fflush(nullptr);
        _exit(0);
    }
    // Set here too, so that the group exists before the parent may have to kill it.
    setpgid(child, child);
    close(input_pipe.read_end);
    close(out.write_end);
    close(err.write_end);

    // A child that never reads its input must not make the parent wait or die of SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    if (!input.empty()) {
        [[maybe_unused]] const ssize_t written = write(input_pipe.write_end, input.data(), input.size());
    }
    close(input_pipe.write_end);
    return {child, out.read_end, err.read_end, started_at};
}

ChildRun collect_child(const StartedChild& child, Clock::time_point deadline)
{
    ChildRun run;
    if (!drain(child.out_fd, child.err_fd, run, deadline) || !reap(child.pid, run, deadline)) {
        run.timed_out = true;
        kill(-child.pid, SIGKILL);
        drain(child.out_fd, child.err_fd, run, Clock::now() + std::chrono::seconds(10));
        reap(child.pid, run, Clock::now() + std::chrono::seconds(10));
    }
    run.elapsed = Clock::now() - child.started_at;
    // Anything of the group still running (a descendant that closed its streams) ends now.
    kill(-child.pid, SIGKILL);
    close(child.out_fd);
    close(child.err_fd);
    return run;
}

ChildRun run_child(const std::function<void()>& in_child, const std::string& input, std::chrono::milliseconds time_limit)
{
    const StartedChild child = start_child(in_child, input);
    return collect_child(child, child.started_at + time_limit);
}

std::vector<char*> argument_vector(const std::vector<std::string>& command)
{
    std::vector<char*> arguments;
    for (const std::string& argument : command) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    return arguments;
}

void exec_program(const std::vector<char*>& arguments)
{
    execv(arguments[0], arguments.data());
    std::perror(arguments[0]);
    _exit(127);
}
