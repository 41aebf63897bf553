// listst and listmt started as a user starts them: the one result line, its format, the time
// that the mandated sleeps take at least, and listmt under a thread limit.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

// The seconds of a run that ended with exactly one well-formed result line, else -1.
double evaluation_seconds(const ProgramRun& run)
{
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    static const std::regex form(R"(^evaluation time: (\S+) sec\.\n$)");
    std::smatch match;
    if (!std::regex_match(run.out, match, form)) {
        ADD_FAILURE() << "output: " << run.out;
        return -1;
    }
    // The stream's default format: what writing the number back gives, 6 significant digits at most.
    const double seconds = std::stod(match[1]);
    std::ostringstream rewritten;
    rewritten << seconds;
    EXPECT_EQ(rewritten.str(), match[1].str());
    return seconds;
}

struct RunCase {
    std::vector<std::string> arguments;
    double least_seconds; // the sleeps that the timed operations must take
};

void PrintTo(const RunCase& c, std::ostream* out)
{
    *out << testing::PrintToString(c.arguments);
}

class ListProgramRuns : public testing::TestWithParam<std::tuple<const char*, RunCase>> {};

TEST_P(ListProgramRuns, PrintOneEvaluationTime)
{
    const auto& [program, run_case] = GetParam();
    std::vector<std::string> command = {program_path(program)};
    command.insert(command.end(), run_case.arguments.begin(), run_case.arguments.end());
    const double seconds = evaluation_seconds(run_program(command));
    EXPECT_GE(seconds, run_case.least_seconds);
}

// With a probability above 1 every timed operation is an insert and sleeps 2 ms, one after the
// other; anything faster would have skipped operations.
INSTANTIATE_TEST_SUITE_P(Arguments, ListProgramRuns,
                         testing::Combine(testing::Values("listst", "listmt"),
                                          testing::Values(RunCase{{}, 0.0}, RunCase{{"20"}, 0.0},
                                                          RunCase{{"40", "2"}, 0.080}, RunCase{{"1", "2"}, 0.002},
                                                          RunCase{{"4294967297", "2"}, 0.002},
                                                          RunCase{{"30", "-1"}, 0.0}, RunCase{{"30", "nan"}, 0.0},
                                                          RunCase{{"25", "1", "ignored"}, 0.048})));

// A user of its own for the child, so that its thread count is its own: root ignores the limit.
uid_t lone_user()
{
    return static_cast<uid_t>(1'900'000'000 + getpid() % 1'000'000);
}

// Run listmt with arguments as a user of its own, limited to thread_limit threads in all.
ProgramRun run_listmt_with_thread_limit(rlim_t thread_limit, const std::vector<std::string>& arguments)
{
    std::vector<std::string> words = {"listmt"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // In a sanitizer build the leak check at exit needs a thread of its own, which the limit may
    // refuse; the other runs check listmt for leaks.
    std::vector<std::string> variables;
    std::string sanitizer_options = "ASAN_OPTIONS=";
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::strncmp(*variable, "ASAN_OPTIONS=", 13) == 0) {
            sanitizer_options = std::string(*variable) + ":";
        } else {
            variables.emplace_back(*variable);
        }
    }
    variables.push_back(sanitizer_options + "detect_leaks=0");
    std::vector<char*> environment;
    for (std::string& variable : variables) {
        environment.push_back(variable.data());
    }
    environment.push_back(nullptr);
    const std::string path = program_path("listmt");
    const uid_t user = lone_user();
    return run_in_child([&] {
        // Opened as root: only the file's own mode must let the lone user run it, not the
        // directories above it.
        const int program = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const rlimit limit{thread_limit, thread_limit};
        if (program < 0 || setrlimit(RLIMIT_NPROC, &limit) != 0 || setgid(user) != 0 || setuid(user) != 0) {
            std::perror("set-up as a user of its own");
            _exit(125);
        }
        fexecve(program, argv.data(), environment.data());
        std::perror("fexecve");
        _exit(126);
    });
}

void skip_unless_root()
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to run listmt as a user of its own (root ignores the thread limit)";
    }
}

// With 2 threads per user, listmt's main thread and one worker: every other creation is refused
// until the worker before it has been joined (and released by the kernel).
TEST(ListmtThreadLimit, PerformsEveryOperationWithOneWorkerAtATime)
{
    skip_unless_root();
    const ProgramRun run = run_listmt_with_thread_limit(2, {"40", "2"});
    if (run.exit_status == 125 || run.exit_status == 126) {
        GTEST_SKIP() << "cannot start listmt as a user of its own: " << run.err;
    }
    EXPECT_GE(evaluation_seconds(run), 0.080);
}

TEST(ListmtThreadLimit, EndsWithTheErrorWhenNoWorkerCanBeCreated)
{
    skip_unless_root();
    const ProgramRun run = run_listmt_with_thread_limit(1, {"5", "2"});
    if (run.exit_status == 125 || run.exit_status == 126) {
        GTEST_SKIP() << "cannot start listmt as a user of its own: " << run.err;
    }
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("thread create error: ") + std::strerror(EAGAIN) + "\n");
}

} // namespace
