#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
    Descriptor read_end;
    Descriptor write_end;
};

Pipe make_pipe()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    }
    return {Descriptor(ends[0]), Descriptor(ends[1])};
}

// SIGPIPE blocked in the calling thread while it lives: a write to a child that closed its input
// then fails with EPIPE instead of ending the caller, and the signal it raised is taken back, so
// that the caller's dispositions and mask stay as they were.
class SigpipeBlocked {
public:
    SigpipeBlocked()
    {
        sigemptyset(&sigpipe_);
        sigaddset(&sigpipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &sigpipe_, &previous_mask_);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeBlocked()
    {
        sigset_t pending;
        sigpending(&pending);
        if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{0, 0};
            sigtimedwait(&sigpipe_, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
    }
    SigpipeBlocked(const SigpipeBlocked&) = delete;
    SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

private:
    sigset_t sigpipe_;
    sigset_t previous_mask_;
    bool was_pending_ = false;
};

// Write what the child's input takes now; the input is closed once all is written or the child
// stopped reading it.
void feed_input(StartedChild& child)
{
    const ssize_t written = write(child.input.get(), child.pending_input.data(), child.pending_input.size());
    if (written > 0) {
        child.pending_input.erase(0, static_cast<size_t>(written));
    }
    if (child.pending_input.empty() || (written < 0 && errno != EINTR && errno != EAGAIN)) {
        child.pending_input.clear();
        child.input.reset();
    }
}

// Read one chunk of an output stream into sink; the stream is closed at its end.
void drain_output(Descriptor& stream, std::string& sink)
{
    char chunk[4096];
    const ssize_t got = read(stream.get(), chunk, sizeof chunk);
    if (got > 0) {
        sink.append(chunk, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
        stream.reset();
    }
}

// Feed the input and read both output streams in one loop, so that a child that writes much
// before it reads all its input never waits for the caller; until both streams end or the deadline.
bool exchange(StartedChild& child, ChildRun& run, Clock::time_point deadline)
{
    const SigpipeBlocked sigpipe_blocked;
    while (child.out.is_open() || child.err.is_open()) {
        // Rounded up: a limit is never cut short by the part of a millisecond that poll cannot wait.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd fds[3] = {{child.input.get(), POLLOUT, 0}, {child.out.get(), POLLIN, 0}, {child.err.get(), POLLIN, 0}};
        if (poll(fds, 3, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        }
        if (fds[0].revents != 0) {
            feed_input(child);
        }
        if (fds[1].revents != 0) {
            drain_output(child.out, run.out);
        }
        if (fds[2].revents != 0) {
            drain_output(child.err, run.err);
        }
    }
    child.input.reset();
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

StartedChild start_child(const std::function<void()>& in_child, std::string input)
{
    Pipe input_pipe = make_pipe();
    Pipe out = make_pipe();
    Pipe err = make_pipe();
    // The feeding loop must never block on a child that reads slowly.
    fcntl(input_pipe.write_end.get(), F_SETFL, O_NONBLOCK);
    std::fflush(nullptr);
    const Clock::time_point started_at = Clock::now();
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (child == 0) {
        setpgid(0, 0);
        dup2(input_pipe.read_end.get(), STDIN_FILENO);
        dup2(out.write_end.get(), STDOUT_FILENO);
        dup2(err.write_end.get(), STDERR_FILENO);
        in_child();
        std::fflush(nullptr);
        _exit(0);
    }
    // Set here too, so that the group exists before the parent may have to kill it.
    setpgid(child, child);
    StartedChild started{
        child,     std::move(input_pipe.write_end), std::move(input), std::move(out.read_end), std::move(err.read_end),
        started_at};
    // What the pipe takes now reaches a child that is left running before it is collected.
    if (started.pending_input.empty()) {
        started.input.reset();
    } else {
        const SigpipeBlocked sigpipe_blocked;
        feed_input(started);
    }
    return started;
}

ChildRun collect_child(StartedChild& child, Clock::time_point deadline)
{
    ChildRun run;
    if (!exchange(child, run, deadline) || !reap(child.pid, run, deadline)) {
        run.timed_out = true;
        kill(-child.pid, SIGKILL);
        exchange(child, run, Clock::now() + std::chrono::seconds(10));
        reap(child.pid, run, Clock::now() + std::chrono::seconds(10));
    }
    run.elapsed = Clock::now() - child.started_at;
    // Anything of the group still running (a descendant that closed its streams) ends now.
    kill(-child.pid, SIGKILL);
    child.out.reset();
    child.err.reset();
    return run;
}

ChildRun run_child(const std::function<void()>& in_child, std::string input, std::chrono::milliseconds time_limit)
{
    StartedChild child = start_child(in_child, std::move(input));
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
