// echocli with the echo manager: the dialogue end to end through a pipe and on a terminal,
// where Ctrl-C ends a client that waits for the device.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "echo_device.h"
#include "program_run.h"

namespace {

class EchocliWithManager : public EchoDeviceTest {};

// What a program on a pseudo-terminal has written so far, read as it comes.
class Terminal {
public:
    explicit Terminal(int master) : master(master) {}

    // Read until the terminal closes (the program has ended), for at most limit seconds.
    void read_to_end(double limit) { wait_for(std::string(1, '\0'), limit); }

    // Read until the transcript contains text, for at most limit seconds.
    bool wait_for(const std::string& text, double limit)
    {
        const double deadline = seconds_now() + limit;
        while (transcript.find(text) == std::string::npos) {
            const double left = deadline - seconds_now();
            if (left <= 0) {
                return false;
            }
            pollfd ready{master, POLLIN, 0};
            if (poll(&ready, 1, static_cast<int>(left * 1000) + 1) > 0) {
                char chunk[4096];
                const ssize_t got = read(master, chunk, sizeof chunk);
                if (got <= 0) {
                    return false;
                }
                transcript.append(chunk, static_cast<size_t>(got));
            }
        }
        return true;
    }

    void type(const std::string& keys)
    {
        ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    const int master;
    std::string transcript;
};

// Start echocli on a new pseudo-terminal, as from a shell; its side of the terminal in master.
pid_t start_on_terminal(int& master)
{
    const std::string path = program_path("echocli");
    const pid_t client = forkpty(&master, nullptr, nullptr, nullptr);
    if (client == 0) {
        close_range(3, ~0U, 0);
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return client;
}

// Wait up to limit for the client to end and reap it; a client that does not end is killed.
// Its wait status, or -1 when it had to be killed.
int wait_for_client_end(pid_t client, std::chrono::milliseconds limit)
{
    int status = 0;
    if (wait_until([&] { return waitpid(client, &status, WNOHANG) == client; }, limit)) {
        return status;
    }
    kill(client, SIGKILL);
    waitpid(client, &status, 0);
    return -1;
}

TEST_F(EchocliWithManager, EchoesEveryWordOnTheNextLine)
{
    ASSERT_NO_FATAL_FAILURE(start_manager());

    // Through a pipe: two words on one line, then the end of the input.
    ProgramRun piped;
    std::thread piped_client([&] { piped = run_echocli({}, "abc def\n"); });

    // On a terminal: a word typed comes back; Ctrl-C during the next write ends the client at once.
    int master;
    const pid_t client = start_on_terminal(master);
    ASSERT_GE(client, 0);
    Terminal terminal(master);
    EXPECT_TRUE(terminal.wait_for("open /dev/wmng , desc. =  3\r\n#\r\n>", 8)) << terminal.transcript;
    terminal.type("abc\n");
    const double typed = seconds_now();
    EXPECT_TRUE(terminal.wait_for("#abc\r\n>", 14)) << terminal.transcript;
    EXPECT_GE(seconds_now() - typed, 9.8);
    terminal.type("def\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    terminal.type("\x03");
    const double interrupted = seconds_now();
    const int status = wait_for_client_end(client, std::chrono::milliseconds(3000));
    EXPECT_NE(status, -1) << "Ctrl-C did not end the waiting client";
    EXPECT_LT(seconds_now() - interrupted, 2.0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    terminal.read_to_end(2);
    EXPECT_EQ(terminal.transcript.rfind("open /dev/wmng , desc. =  3\r\n#\r\n>abc\r\n#abc\r\n>def\r\n", 0), 0u)
        << terminal.transcript;
    close(master);

    piped_client.join();
    EXPECT_EQ(piped.out, "open /dev/wmng , desc. =  3\n#\n>#abc\n>#def\n>");
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.exit_status, 1);
}

// A stop and continue (Ctrl-Z and fg, a debugger attaching) during a call to the device leave
// the call to its answer after five seconds, and the dialogue goes on. A stop comes during the
// first read, a second one during the write or the read after it.
TEST_F(EchocliWithManager, StoppedAndContinuedItCarriesOn)
{
    ASSERT_NO_FATAL_FAILURE(start_manager());
    ProgramSetup setup;
    setup.input = "abc\n";
    setup.before_exec = [] { close_range(3, ~0U, 0); };
    StartedProgram client({program_path("echocli")}, setup);
    for (int stop = 0; stop < 2; ++stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(stop == 0 ? 1000 : 6500));
        kill(client.pid(), SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(client.pid(), SIGCONT);
    }
    siginfo_t ended{};
    EXPECT_TRUE(wait_until(
        [&] {
            return waitid(P_PID, static_cast<id_t>(client.pid()), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                   ended.si_pid != 0;
        },
        std::chrono::milliseconds(30000)));
    const ProgramRun run = client.stop();
    EXPECT_EQ(run.out, "open /dev/wmng , desc. =  3\n#\n>#abc\n>");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 1);
}

// The stop uses up the one interrupt that the kernel sends for the read; Ctrl-C after it must
// still end the client at once, not five seconds later.
TEST_F(EchocliWithManager, CtrlCEndsAWaitingClientAtOnceAfterAStopAndContinue)
{
    ASSERT_NO_FATAL_FAILURE(start_manager());
    int master;
    const pid_t client = start_on_terminal(master);
    ASSERT_GE(client, 0);
    Terminal terminal(master);
    EXPECT_TRUE(terminal.wait_for("open /dev/wmng , desc. =  3\r\n", 3)) << terminal.transcript;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(client, SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(client, SIGCONT);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    terminal.type("\x03");
    const double interrupted = seconds_now();
    const int status = wait_for_client_end(client, std::chrono::milliseconds(6000));
    EXPECT_LT(seconds_now() - interrupted, 2.0) << "Ctrl-C waited for the device's answer";
    EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    terminal.read_to_end(2);
    EXPECT_EQ(terminal.transcript, "open /dev/wmng , desc. =  3\r\n^C");
    close(master);
}

} // namespace
