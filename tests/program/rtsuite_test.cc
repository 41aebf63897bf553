// The suite runner started as a user starts it: against stand-in programs that hang or fail,
// and end to end against the real programs.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <numeric>
#include <sstream>
#include <thread>

#include "cpu_list.h"
#include "fifo_priority.h"
#include "latency_distribution.h"
#include "memory_fit.h"
#include "pair_order.h"
#include "processor_placement.h"
#include "program_run.h"
#include "run_file.h"
#include "run_length.h"
#include "text_file.h"
#include "value_names.h"

namespace {

// The variation warnings among the lines of rtsuite's output.
std::vector<std::string> variation_warnings(const std::string& out)
{
    std::vector<std::string> lines = split_lines(out);
    std::erase_if(lines, [](const std::string& line) { return line.find("varies") == std::string::npos; });
    return lines;
}

using namespace std::chrono_literals;

// Whether the file is there within the limit.
bool appears(const std::filesystem::path& path, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A child's setup in which the stop signals have their default action, as in a terminal's
// foreground job, whatever this test inherited.
ProgramSetup stop_signals_default()
{
    ProgramSetup setup;
    setup.before_exec = [] {
        for (const int signal_number : {SIGINT, SIGTERM}) {
            signal(signal_number, SIG_DFL);
        }
    };
    return setup;
}

// A pseudo-terminal whose far end a child takes as its standard error, as it has on a user's
// terminal; what the child wrote there is read once it has ended.
class TerminalStandardError {
public:
    TerminalStandardError() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
            const char* name = ptsname(master_);
            far_end_ = name ? name : "";
        }
    }
    ~TerminalStandardError()
    {
        if (master_ >= 0) {
            close(master_);
        }
    }
    TerminalStandardError(const TerminalStandardError&) = delete;
    TerminalStandardError& operator=(const TerminalStandardError&) = delete;

    bool opened() const { return !far_end_.empty(); }

    // A setup that makes the far end the child's standard error.
    ProgramSetup setup() const
    {
        ProgramSetup setup;
        setup.before_exec = [path = far_end_.c_str()] {
            const int terminal = open(path, O_WRONLY | O_NOCTTY);
            if (terminal >= 0) {
                dup2(terminal, STDERR_FILENO);
                close(terminal);
            }
        };
        return setup;
    }

    // Everything written there so far.
    std::string written() const
    {
        std::string text;
        char buffer[4096];
        for (ssize_t got; (got = read(master_, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<size_t>(got));
        }
        return text;
    }

private:
    int master_;
    std::string far_end_;
};

// The progress lines rtsuite wrote to a terminal, each over the one before, the estimate of the
// time left shown as N (its figure is timing's); the blank line that clears the last is left out.
std::vector<std::string> progress_lines(const std::string& written)
{
    static const std::string overwrite = "\r\033[K";
    static const std::regex time_left("(about|up to) [0-9]+ (s|min) left");
    std::vector<std::string> lines;
    for (size_t start = written.find(overwrite); start != std::string::npos;) {
        start += overwrite.size();
        const size_t end = written.find(overwrite, start);
        const std::string line = written.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty()) {
            lines.push_back(std::regex_replace(line, time_left, "$1 N $2 left"));
        }
        start = end;
    }
    return lines;
}

// A directory of stand-in programs, removed with everything in it at the end of the test.
class StandInPrograms : public testing::Test {
protected:
    // Creates a fresh directory for each test and keeps its path in `directory`, on which the
    // helpers and TearDown depend. If mkdtemp fails, the fatal assertion makes gtest skip the test
    // body, though TearDown still runs.
    void SetUp() override
    {
        // A writable array, not a pointer to a literal: mkdtemp replaces the six X in place, and
        // the result is copied into `directory` from this same buffer.
        char pattern[] = "/tmp/rtsuite-stand-ins-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
    }
    // gtest runs this also after a fatal assertion has cut the test body short, so the tests below
    // may return early without removing their files themselves.
    void TearDown() override { std::filesystem::remove_all(directory); }

    // Writes the script behind a `#!/bin/sh` line and makes it executable by its owner. A second
    // call with the same name replaces the earlier script, which the stop-signal test uses to send
    // a different signal in each round. The script is plain shell text: quoting and escapes are
    // the caller's business.
    void add_program(const std::string& name, const std::string& script)
    {
        const std::filesystem::path path = directory / name;
        // The stream is a temporary, closed at the end of this statement. That order matters: the
        // text must be flushed before a test starts the program, and Linux refuses with ETXTBSY to
        // execute a file still open for writing.
        std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    // A stand-in that runs the k-th script on its k-th start (a probe run counts), the last one from then on.
    void add_program_by_run(const std::string& name, const std::vector<std::string>& scripts)
    {
        // Each start is a new process, so the count has to live in a file. It stands beside the
        // programs as `<name>.starts` and goes with the directory.
        const std::string starts = (directory / (name + ".starts")).string();
        // On the first start cat finds no file, `echo 0` stands in for it and start becomes 1. The
        // new count is written before the case is entered, so a script that exits at once has
        // still been counted.
        std::string script = "start=$(($(cat '" + starts +
                             "' 2>/dev/null || echo 0) + 1))\n"
                             "echo $start > '" +
                             starts +
                             "'\n"
                             "case $start in\n";
        // The last script gets the pattern `*`, the ones before it their number. Two scripts give
        // `1) ...;;` and `*) ...;;`, so the second one serves start 2 and every later start; a
        // lone script serves every start.
        for (size_t run = 0; run < scripts.size(); ++run) {
            script +=
                (run + 1 == scripts.size() ? std::string("*") : std::to_string(run + 1)) + ") " + scripts[run] + ";;\n";
        }
        add_program(name, script + "esac");
    }

    std::filesystem::path directory;
};

TEST_F(StandInPrograms, AHangingOrFailingProgramIsReportedAndTheOthersStillRun)
{
    // Ten operations of 2 to 4 cycles per thread: p50 3, p90 and above 4.
    add_program("semlock",
                "printf '2\\t: cycles - 3000; on semaphore - 3\\n3\\t: cycles - 5000; on semaphore - 5\\n'\n"
                "[ \"$3\" = -v ] && echo 2323\n"
                "for thread in 2 3; do\n"
                "  printf '%s\\t: distribution - count 10; min 2; p50 3; p90 4; p99 4; p99.9 4; max 4\\n' $thread\n"
                "  printf '%s\\t: histogram - 2:3 3:2 4:5\\n' $thread\n"
                "done");
    add_program("mutexlock", "exec sleep 30");
    add_program("semnamed", "echo 'semaphore init: Permission denied' >&2; exit 1");
    add_program("sigpong", "echo hello");
    add_program("listst", "echo 'evaluation time: 0.25 sec.'");
    const std::string json = (directory / "report.json").string();

    const ProgramRun run = run_program({program_path("rtsuite"), "run", "mutexlock", "semlock", "semnamed", "sigpong",
                                        "listst", "--repeat", "2", "--ops", "10", "--trace", "--time-limit", "1.5",
                                        "--bin", directory.string(), "--json", json});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = split_lines(run.out);
    ASSERT_GE(lines.size(), 18u) << run.out;
    // Rows in the suite's order, whatever order the command line gave.
    EXPECT_TRUE(std::regex_match(
        lines[1], std::regex(R"(semlock +spread +[0-9,-]+ +10 +4 +3 +4 +4 +4 +[0-9.]+ +[0-9.]+ +- +ok)")))
        << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(semnamed +spread +.* +10( +-){8} +FAILED 2 of 2)")))
        << lines[2];
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(mutexlock +spread +.* +10( +-){8} +FAILED 2 of 2)")))
        << lines[3];
    EXPECT_TRUE(std::regex_match(lines[4], std::regex(R"(sigpong +spread +.* +10( +-){8} +FAILED 2 of 2)")))
        << lines[4];
    EXPECT_TRUE(std::regex_match(lines[5], std::regex(R"(listst +free +.* +10( +-){5} +25000000.0 +- +0.25 +ok)")))
        << lines[5];
    EXPECT_EQ(lines[7], "pooled p50, p99 and p99.9: each at most 0.8 % above the exact percentile of every "
                        "operation of every run");
    // A p50 of 3 cycles lies within a few steps of any counter.
    EXPECT_TRUE(
        std::regex_match(lines[8], std::regex(R"(semlock: p50 within 10 counter steps \([0-9]+\.[0-9]\), each [0-9]+ )"
                                              R"(cycles: it moves by whole steps, so ab and compare judge it on its )"
                                              R"(trimmed average, the mean of its fastest 90 %)")))
        << lines[8];
    EXPECT_EQ(lines[9], "semnamed run 1: exit status 1; standard error: semaphore init: Permission denied");
    EXPECT_EQ(lines[11], "mutexlock run 1: no answer within the time limit");
    EXPECT_EQ(lines[13], "sigpong run 1: unexpected output: hello");
    EXPECT_EQ(lines[16], "traced   events  holder changes (median)  longest run of one mark (max)");
    EXPECT_EQ(lines[17], "semlock       4                        3                              1");

    std::ifstream file(json);
    const nlohmann::json report = nlohmann::json::parse(file);
    const nlohmann::json& semlock = report["programs"][0];
    EXPECT_EQ(semlock["name"], "semlock");
    EXPECT_EQ(semlock["runs"][0]["command"],
              nlohmann::json::array({(directory / "semlock").string(), "-n", "10", "-v", "-H", "-a"}));
    EXPECT_EQ(report["programs"][4]["runs"][0]["command"],
              nlohmann::json::array({(directory / "listst").string(), "10"}));
    EXPECT_EQ(report["programs"][2]["runs"][1]["timed_out"], true);
    // Ended at its limit, from its fork: neither the limit rounded nor the sleep waited out.
    for (const nlohmann::json& hung : report["programs"][2]["runs"]) {
        EXPECT_GE(hung["elapsed_seconds"].get<double>(), 1.5);
        EXPECT_LT(hung["elapsed_seconds"].get<double>(), 4.5);
    }
    EXPECT_EQ(report["all_succeeded"], false);
}

// One failed run of several is enough to fail the suite.
TEST_F(StandInPrograms, AProgramThatFailsSomeOfItsRunsFailsTheSuite)
{
    // --ops is given below, so no probe run uses up a script: run 1 gets the good output and run 2
    // the exit status 3.
    add_program_by_run("semlock", {"printf '2\\t: cycles - 1000; on semaphore - 100\\n'", "exit 3"});
    const std::string json = (directory / "report.json").string();
    const ProgramRun run = run_program({program_path("rtsuite"), "run", "semlock", "--repeat", "2", "--ops", "10",
                                        "--no-distribution", "--bin", directory.string(), "--json", json});
    EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
    const std::vector<std::string> lines = split_lines(run.out);
    ASSERT_GE(lines.size(), 4u) << run.out;
    EXPECT_TRUE(lines[1].ends_with("  FAILED 1 of 2")) << lines[1];
    // Just the run that failed gets a line of its own, under its own number: run 2, not run 1.
    EXPECT_EQ(lines[3], "semlock run 2: exit status 3");
    std::ifstream file(json);
    EXPECT_EQ(nlohmann::json::parse(file)["all_succeeded"], false);
}

// The processors recorded are those the program found itself on: the mask is applied, not only
// chosen, and --cpus is applied too (the last processor, so that two suffice).
TEST_F(StandInPrograms, RecordsTheProcessorsTheProgramRanOn)
{
    const std::vector<int> allowed = allowed_processors();
    if (allowed.size() < 2) {
        GTEST_SKIP() << "needs two processors to tell an applied mask from the inherited one, this process may use "
                     << allowed.size();
    }
    const std::filesystem::path affinity = directory / "affinity";
    add_program("semlock", "sed -n 's/^Cpus_allowed_list:\t//p' /proc/self/status > '" + affinity.string() +
                               "'; printf '2\\t: cycles - 1000; on semaphore - 100\\n'");
    add_program("mutexlock", "printf '2\\t: cycles - 1000; on mutex - 100\\n'");
    const std::string json = (directory / "report.json").string();
    for (const std::string& cpus : {std::string(), std::to_string(allowed.back())}) {
        std::vector<std::string> command = {
            program_path("rtsuite"), "run",    "semlock", "mutexlock",        "--repeat", "1", "--ops", "10", "--bin",
            directory.string(),      "--json", json,      "--no-distribution"};
        if (!cpus.empty()) {
            command.insert(command.end(), {"--cpus", cpus});
        }
        const ProgramRun run = run_program(command);
        EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
        std::ifstream file(json);
        const nlohmann::json report = nlohmann::json::parse(file);
        const std::string recorded = report["programs"][0]["cpus"];
        // The machine check's processors are those of every program, each once, in order.
        std::vector<int> used = parse_cpu_list(recorded).cpus;
        const std::vector<int> mutexlock_cpus = parse_cpu_list(report["programs"][1]["cpus"].get<std::string>()).cpus;
        used.insert(used.end(), mutexlock_cpus.begin(), mutexlock_cpus.end());
        std::sort(used.begin(), used.end());
        used.erase(std::unique(used.begin(), used.end()), used.end());
        EXPECT_EQ(report["machine"]["check"]["cpus_used"], nlohmann::json(used)) << "--cpus " << cpus;
        std::ifstream affinity_file(affinity);
        std::string ran_on;
        std::getline(affinity_file, ran_on);
        EXPECT_EQ(parse_cpu_list(ran_on).cpus, parse_cpu_list(recorded).cpus) << ran_on << ", --cpus " << cpus;
        if (!cpus.empty()) {
            EXPECT_EQ(recorded, cpus);
        }
    }
}

// The figures that move between runs are named under the table in one line, each program with
// its figure; one that holds still is not.
TEST_F(StandInPrograms, WarnsOfTheFiguresThatVaryBetweenRunsInOneLine)
{
    add_program_by_run("semlock", {"printf '2\\t: cycles - 1000; on semaphore - 100\\n'",
                                   "printf '2\\t: cycles - 2000; on semaphore - 200\\n'"});
    add_program_by_run("mutexlock", {"printf '2\\t: cycles - 1000; on mutex - 100\\n'",
                                     "printf '2\\t: cycles - 1100; on mutex - 110\\n'"});
    add_program("semnamed", "printf '2\\t: cycles - 1000; on semaphore - 100\\n'");
    const std::string json = (directory / "report.json").string();
    const ProgramRun run =
        run_program({program_path("rtsuite"), "run", "semlock", "semnamed", "mutexlock", "--repeat", "2", "--ops", "10",
                     "--no-distribution", "--bin", directory.string(), "--json", json});
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    // 100 and 200: a sample deviation of 70.7 over a mean of 150; 100 and 110: 7.07 over 105.
    const std::vector<std::string> variation_lines = variation_warnings(run.out);
    EXPECT_EQ(variation_lines, std::vector<std::string>{"warning: the per-run average varies between runs (coefficient "
                                                        "of variation) by 47.1 % (semlock) and 6.7 % (mutexlock), so a "
                                                        "single run's figure does not repeat on this machine."})
        << run.out;
    std::ifstream file(json);
    const nlohmann::json report = nlohmann::json::parse(file);
    EXPECT_NEAR(report["programs"][0]["aggregate"]["run_variation"].get<double>(), std::sqrt(2.0) / 3, 1e-12);
}

// The warnings come in one order: the machine's, then each program's placement, then the variation
// between runs, each program by its per-run figure. On processor 0 alone semlock's two threads
// share it, where interrupts land; listst, which measures no cycles, is not warned of its placement.
TEST_F(StandInPrograms, WarnsOfTheMachineThenThePlacementsThenTheVariation)
{
    const std::vector<int> allowed = allowed_processors();
    if (allowed.empty() || allowed.front() != 0) {
        GTEST_SKIP() << "needs processor 0, which this process may not use";
    }
    // Ten operations a thread, of 3 cycles at the median in the first run, 4 in the second.
    const auto semlock_run = [](const std::string& p50, const std::string& histogram) {
        return "printf '2\\t: cycles - 35; on semaphore - 3\\n3\\t: cycles - 35; on semaphore - 3\\n'\n"
               "for thread in 2 3; do\n"
               "  printf '%s\\t: distribution - count 10; min 2; p50 " +
               p50 +
               "; p90 4; p99 4; p99.9 4; max 4\\n' $thread\n"
               "  printf '%s\\t: histogram - " +
               histogram + "\\n' $thread\ndone";
    };
    add_program_by_run("semlock", {semlock_run("3", "2:3 3:2 4:5"), semlock_run("4", "2:3 4:7")});
    add_program_by_run("listst", {"echo 'evaluation time: 1 sec.'", "echo 'evaluation time: 2 sec.'"});
    const ProgramRun run = run_program({program_path("rtsuite"), "run", "semlock", "listst", "--repeat", "2", "--ops",
                                        "10", "--cpus", "0", "--bin", directory.string()});
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    std::vector<std::string> warnings = split_lines(run.out);
    std::erase_if(warnings, [](const std::string& line) { return !line.starts_with("warning: "); });
    // This machine's own warnings come first; a kernel without PREEMPT_RT has one at least.
    const std::vector<std::string> last = {
        "warning: semlock had 2 measuring threads on processor 0, so they shared processors and its figures include "
        "switches between them.",
        "warning: semlock ran on processor 0, where interrupts and housekeeping land, so some of its operations are "
        "longer.",
        "warning: the per-run p50 varies between runs (coefficient of variation) by 20.2 % (semlock), the "
        "evaluation time by 47.1 % (listst), so a single run's figure does not repeat on this machine.",
    };
    ASSERT_GE(warnings.size(), last.size()) << run.out;
    EXPECT_EQ(std::vector<std::string>(warnings.end() - static_cast<std::ptrdiff_t>(last.size()), warnings.end()), last)
        << run.out;
    std::ifstream realtime("/sys/kernel/realtime");
    std::string realtime_flag;
    std::getline(realtime, realtime_flag);
    if (realtime_flag != "1") {
        EXPECT_GT(warnings.size(), last.size()) << run.out;
    }
}

// The run file holds what the machine showed, the warnings printed under the table, and how each
// run ended: its process, exit status and signal.
TEST_F(StandInPrograms, TheRunFileRecordsTheMachineTheWarningsAndEachRunsEnd)
{
    add_program_by_run("semlock", {"printf '2\\t: cycles - 1000; on semaphore - 100\\n'", "kill -9 $$"});
    const std::string json = (directory / "report.json").string();
    const ProgramRun run = run_program({program_path("rtsuite"), "run", "semlock", "--repeat", "2", "--ops", "10",
                                        "--no-distribution", "--bin", directory.string(), "--json", json});
    EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
    std::ifstream file(json);
    const nlohmann::json report = nlohmann::json::parse(file);

    std::vector<std::string> warnings = split_lines(run.out);
    std::erase_if(warnings, [](const std::string& line) { return !line.starts_with("warning: "); });
    EXPECT_EQ(report["warnings"], nlohmann::json(warnings));
    EXPECT_TRUE(
        std::regex_match(report["date"].get<std::string>(),
                         std::regex(R"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2})")))
        << report["date"];
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(report["machine"]["host_name"], host);
    const nlohmann::json& check = report["machine"]["check"];
    EXPECT_EQ(check["processors_online"], sysconf(_SC_NPROCESSORS_ONLN));
    // What the kernel says of itself, as the files hold it without the newline.
    const auto system_file = [](const std::string& path) {
        std::ifstream in(path);
        std::string text;
        std::getline(in, text);
        return text;
    };
    EXPECT_EQ(check["kernel_command_line"], system_file("/proc/cmdline"));
    // The processor's model as cpuinfo names it, after "model name\t: ".
    std::string model = "unknown";
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.starts_with("model name")) {
            model = line.substr(line.find(": ") + 2);
            break;
        }
    }
    EXPECT_EQ(report["machine"]["cpu_model"], model);
    EXPECT_EQ(check["preempt_rt"], system_file("/sys/kernel/realtime") == "1");
    const std::string clocksource = system_file("/sys/devices/system/clocksource/clocksource0/current_clocksource");
    EXPECT_TRUE(check["clocksource_at_start"] == clocksource || check["clocksource_at_end"] == clocksource) << check;

    const nlohmann::json& semlock = report["programs"][0];
    EXPECT_EQ(semlock["operation"], "semaphore take+release, 2 threads");
    const nlohmann::json& counted = semlock["runs"][0];
    const nlohmann::json& killed = semlock["runs"][1];
    EXPECT_GT(counted["pid"].get<int>(), 0);
    EXPECT_NE(counted["pid"], killed["pid"]);
    EXPECT_EQ(counted["exit_status"], 0);
    EXPECT_EQ(counted["end_signal"], 0);
    EXPECT_EQ(killed["end_signal"], 9);
    EXPECT_EQ(killed["failure"], "ended by signal 9");
    EXPECT_NE(run.out.find("\nsemlock run 2: ended by signal 9\n"), std::string::npos) << run.out;
}

// The directory exists, so --bin is accepted, but it holds no program. The missing file thus has
// to come out as a failed run with status 127 and the system's error text, not as a usage error.
TEST_F(StandInPrograms, AMissingProgramIsAFailedRun)
{
    const ProgramRun run =
        run_program({program_path("rtsuite"), "run", "yieldtime", "--repeat", "1", "--bin", directory.string()});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.out.find("yieldtime run 1: exit status 127; standard error: " + (directory / "yieldtime").string() +
                           ": No such file or directory"),
              std::string::npos)
        << run.out;
}

// yieldtime's average is half a thread's yield, its distribution's operations whole ones: the note
// under the table names the operation of each figure, from the catalogue, and the run file records
// what the average is of; semlock's average is of its operations, so it has no such note. The run
// file records the counter's step.
TEST_F(StandInPrograms, YieldtimesRowNamesTheOperationOfEachFigure)
{
    for (const char* name : {"yieldtime", "semlock"}) {
        add_program(name, "printf '2\\t: cycles - 60000; on sched - 3000\\n3\\t: cycles - 60000; on sched - 3000\\n'\n"
                          "for thread in 2 3; do\n"
                          "  printf '%s\\t: distribution - count 10; min 6000; p50 6000; p90 6000; p99 6000; "
                          "p99.9 6000; max 6000\\n' $thread\n"
                          "  printf '%s\\t: histogram - " +
                              std::to_string(histogram_bucket(6000)) +
                              ":10\\n' $thread\n"
                              "done");
    }
    const std::string json = (directory / "report.json").string();
    const ProgramRun run = run_program({program_path("rtsuite"), "run", "yieldtime", "semlock", "--repeat", "1",
                                        "--ops", "10", "--bin", directory.string(), "--json", json});
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    const std::vector<std::string> lines = split_lines(run.out);
    ASSERT_GE(lines.size(), 6u) << run.out;
    EXPECT_EQ(lines[4],
              "pooled p50, p99 and p99.9: each at most 0.8 % above the exact percentile of every operation of "
              "every run");
    EXPECT_EQ(lines[5], "yieldtime: avg is half of one thread's yield (its span ÷ yields ÷ 2); p50 to max and ns/op "
                        "are one thread's sched_yield, which on one processor holds the other thread's turn");
    EXPECT_EQ(run.out.find("semlock: avg"), std::string::npos) << run.out;
    std::ifstream file(json);
    const nlohmann::json report = nlohmann::json::parse(file);
    EXPECT_EQ(report["programs"][1]["name"], "yieldtime");
    EXPECT_EQ(report["programs"][1]["average_operation"], "half of one thread's yield (its span ÷ yields ÷ 2)");
    EXPECT_TRUE(report["programs"][0]["average_operation"].is_null());
    EXPECT_GT(report["machine"]["counter_step_cycles"], 0);
}

// A stand-in semlock whose threads take 10 and per_operation cycles an operation (the probe's
// speed on its first start, then another), and which logs its arguments.
std::string semlock_by_speed(const std::filesystem::path& arguments, const std::filesystem::path& starts,
                             int probe_cycles, int later_cycles)
{
    return "printf '%s\\n' \"$*\" >> '" + arguments.string() + "'\n" + "start=$(($(cat '" + starts.string() +
           "' 2>/dev/null || echo 0) + 1)); echo $start > '" + starts.string() +
           "'\n"
           "if [ $start = 1 ]; then per=" +
           std::to_string(probe_cycles) + "; else per=" + std::to_string(later_cycles) +
           "; fi\n"
           "printf '2\\t: cycles - %s; on semaphore - 10\\n3\\t: cycles - %s; on semaphore - %s\\n' "
           "$(($2 * 10000)) $(($2 * per)) $per\n"
           "case \" $* \" in *' -v '*) echo 2323;; esac\n"
           "case \" $* \" in *' -H '*) for thread in 2 3; do\n"
           "  printf '%s\\t: distribution - count %s; min 1; p50 1; p90 1; p99 1; p99.9 1; max 1\\n' $thread $2\n"
           "  printf '%s\\t: histogram - 1:%s\\n' $thread $2\n"
           "done;; esac";
}

// Without --ops a cycle-measuring program is sized from a probe run of the catalogue's count, made
// without trace or distributions, so that its shortest measured span lasts --min-time: the
// stand-in's second thread, of a tenth of the first one's cycles. The list programs keep their own
// workload.
TEST_F(StandInPrograms, SizesCycleRunsFromAProbeOfTheCataloguesCount)
{
    const std::filesystem::path arguments = directory / "arguments";
    add_program("semlock", semlock_by_speed(arguments, directory / "starts", 1000, 1000));
    add_program("listst", "echo 'evaluation time: 0.25 sec.'");
    const std::string json = (directory / "report.json").string();
    const ProgramRun run = run_program({program_path("rtsuite"), "run", "semlock", "listst", "--repeat", "1", "--trace",
                                        "--min-time", "0.01", "--bin", directory.string(), "--json", json});
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    std::ifstream file(json);
    const nlohmann::json report = nlohmann::json::parse(file);
    const int ops =
        ops_for_min_time(1000, 1'000'000, 0.01, report["machine"]["cycles_per_second"], 2, physical_memory_bytes());
    std::ifstream arguments_file(arguments);
    std::string probe, measured;
    std::getline(arguments_file, probe);
    std::getline(arguments_file, measured);
    EXPECT_EQ(probe, "-n 1000 -a");
    EXPECT_EQ(measured, "-n " + std::to_string(ops) + " -v -H -a");
    const nlohmann::json& semlock = report["programs"][0];
    EXPECT_EQ(semlock["ops_per_run"], ops);
    EXPECT_EQ(semlock["ops_chosen_by"], "min_time");
    EXPECT_EQ(semlock["probe"]["ops"], 1000);
    EXPECT_EQ(semlock["probe"]["smallest_span_cycles"], 1000000);
    EXPECT_GT(semlock["probe"]["elapsed_seconds"], 0.0);
    EXPECT_TRUE(semlock["resized_by"].is_null());
    EXPECT_GE(semlock["runs"][0]["measured_seconds"], 0.01);
    const nlohmann::json& listst = report["programs"][1];
    EXPECT_EQ(listst["runs"][0]["command"], nlohmann::json::array({(directory / "listst").string(), "1000"}));
    EXPECT_EQ(listst["ops_chosen_by"], "workload");
    EXPECT_TRUE(listst["runs"][0]["measured_seconds"].is_null());
}

// sigpong's runs sized by time last at least 0.2 s whatever --min-time asks, as shorter ones of it
// do not repeat; its stand-in's processes take 1000 cycles a signal.
TEST_F(StandInPrograms, SizesSigpongToItsShortestRunAtLeast)
{
    const std::filesystem::path arguments = directory / "arguments";
    add_program("sigpong", "printf '%s\\n' \"$*\" >> '" + arguments.string() +
                               "'\n"
                               "printf '100 -> 101\\t: cycles - %s; on signal - 1000\\n' $(($2 * 1000))\n"
                               "printf '101 -> 100\\t: cycles - %s; on signal - 1000\\n' $(($2 * 1000))");
    for (const char* min_time : {"0.01", "0.5"}) {
        SCOPED_TRACE(min_time);
        std::filesystem::remove(arguments);
        const std::string json = (directory / "report.json").string();
        const ProgramRun run =
            run_program({program_path("rtsuite"), "run", "sigpong", "--repeat", "1", "--no-distribution",
                         "--min-time", min_time, "--bin", directory.string(), "--json", json});
        ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
        std::ifstream file(json);
        const nlohmann::json report = nlohmann::json::parse(file);
        const int ops = ops_for_min_time(1000, 1'000'000, std::max(std::stod(min_time), 0.2),
                                         report["machine"]["cycles_per_second"], 2, physical_memory_bytes());
        EXPECT_EQ(report["programs"][0]["ops_per_run"], ops);
        EXPECT_EQ(report["settings"]["min_time_seconds"], std::stod(min_time));
    }
}

// A probe taken while the program was slower sizes the runs short: the first run, twice as fast,
// falls short of --min-time, so the runs are sized again from it and it is taken again; every
// counted run then lasts --min-time.
TEST_F(StandInPrograms, AFirstRunShortOfMinTimeSizesTheRunsAgain)
{
    const std::filesystem::path arguments = directory / "arguments";
    add_program("semlock", semlock_by_speed(arguments, directory / "starts", 1000, 500));
    const std::string json = (directory / "report.json").string();
    const ProgramRun run = run_program({program_path("rtsuite"), "run", "semlock", "--repeat", "2", "--min-time",
                                        "0.01", "--bin", directory.string(), "--json", json});
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    std::ifstream file(json);
    const nlohmann::json report = nlohmann::json::parse(file);
    const std::uint64_t cycles_per_second = report["machine"]["cycles_per_second"];
    const int probed = ops_for_min_time(1000, 1'000'000, 0.01, cycles_per_second, 2, physical_memory_bytes());
    const std::uint64_t short_span = static_cast<std::uint64_t>(probed) * 500;
    const int resized = ops_for_min_time(probed, short_span, 0.01, cycles_per_second, 2, physical_memory_bytes());
    std::ifstream arguments_file(arguments);
    std::vector<std::string> lines;
    for (std::string line; std::getline(arguments_file, line);) {
        lines.push_back(line);
    }
    const std::string sized = "-n " + std::to_string(resized) + " -H -a";
    EXPECT_EQ(lines, (std::vector<std::string>{"-n 1000 -a", "-n " + std::to_string(probed) + " -H -a", sized, sized}));
    const nlohmann::json& semlock = report["programs"][0];
    EXPECT_EQ(semlock["ops_per_run"], resized);
    EXPECT_EQ(semlock["resized_by"]["ops"], probed);
    EXPECT_EQ(semlock["resized_by"]["smallest_span_cycles"], short_span);
    ASSERT_EQ(semlock["runs"].size(), 2u);
    for (const nlohmann::json& counted : semlock["runs"]) {
        EXPECT_GE(counted["measured_seconds"], 0.01) << counted;
        EXPECT_EQ(counted["command"][2], std::to_string(resized));
    }
    EXPECT_EQ(semlock["runs"][0]["sequence"], 1);
    EXPECT_EQ(semlock["runs"][1]["sequence"], 2);
}

// The run file says how it was made: every option as given or as its default resolved, and the
// place of each run in the session's order, which is round by round unless asked otherwise.
TEST_F(StandInPrograms, RecordsTheSettingsAndTheOrderOfTheRuns)
{
    const std::string starts = (directory / "starts").string();
    add_program("semlock", "echo semlock >> '" + starts + "'; printf '2\\t: cycles - 1000; on semaphore - 100\\n'");
    add_program("listst", "echo listst >> '" + starts + "'; echo 'evaluation time: 0.25 sec.'");
    const std::string json = (directory / "report.json").string();
    // The programs' starts, in order, and the run file, of a session of three runs each.
    const auto session = [&](const std::vector<std::string>& order_options) {
        std::filesystem::remove(starts);
        std::vector<std::string> command{
            program_path("rtsuite"), "run",         "listst", "semlock", "--repeat",         "3",      "--ops", "10",
            "--no-distribution",     "--placement", "same",   "--bin",   directory.string(), "--json", json};
        command.insert(command.end(), order_options.begin(), order_options.end());
        const ProgramRun run = run_program(command);
        EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
        std::ifstream started(starts);
        std::vector<std::string> names;
        for (std::string name; std::getline(started, name);) {
            names.push_back(name);
        }
        std::ifstream file(json);
        return std::pair{names, nlohmann::json::parse(file)};
    };

    const auto [sequential_starts, sequential] =
        session({"--order", "sequential", "--seed", "7", "--label", "Pi4_rt.6-1"});
    EXPECT_EQ(sequential["schema_version"], run_file_schema_version);
    EXPECT_EQ(sequential["label"], "Pi4_rt.6-1");
    EXPECT_EQ(sequential["settings"], (nlohmann::json{{"repeat", 3},
                                                      {"ops", 10},
                                                      {"min_time_seconds", 0.2},
                                                      {"placement", "same"},
                                                      {"cpus", allowed_processors()},
                                                      {"trace", false},
                                                      {"distribution", false},
                                                      {"time_limit_seconds", 300.0},
                                                      {"program_directory", directory.string()},
                                                      {"order", "sequential"},
                                                      {"seed", nullptr},
                                                      {"explain", 0},
                                                      {"explain_events", "default"}}));
    // In the suite's order, whatever order the command line gave.
    EXPECT_EQ(sequential_starts,
              (std::vector<std::string>{"semlock", "semlock", "semlock", "listst", "listst", "listst"}));
    for (const auto& [program, first] : {std::pair{0, 1}, std::pair{1, 4}}) {
        const nlohmann::json& runs = sequential["programs"][program]["runs"];
        ASSERT_EQ(runs.size(), 3u);
        for (int run = 0; run < 3; ++run) {
            EXPECT_EQ(runs[run]["sequence"], first + run) << sequential["programs"][program]["name"];
        }
    }

    // Round by round: each round takes both programs once, the order within it drawn from the seed,
    // which reproduces it; the records stay in the suite's order.
    const auto [interleaved_starts, interleaved] = session({"--seed", "7"});
    EXPECT_EQ(interleaved["settings"]["order"], "interleaved");
    EXPECT_EQ(interleaved["settings"]["seed"], 7);
    EXPECT_EQ(interleaved["label"], nullptr);
    ASSERT_EQ(interleaved_starts.size(), 6u);
    for (int round = 0; round < 3; ++round) {
        EXPECT_NE(interleaved_starts[2 * round], interleaved_starts[2 * round + 1]) << "round " << round + 1;
        for (int program = 0; program < 2; ++program) {
            const nlohmann::json& run = interleaved["programs"][program]["runs"][round];
            const int sequence = run["sequence"];
            EXPECT_TRUE(sequence == 2 * round + 1 || sequence == 2 * round + 2) << run;
            EXPECT_EQ(interleaved_starts[sequence - 1], interleaved["programs"][program]["name"]) << sequence;
        }
    }
    EXPECT_EQ(session({"--seed", "7"}).first, interleaved_starts);
    // Each round draws its own order (seed 7's first two differ), and another seed another order
    // (seed 9's last round differs from seed 7's).
    EXPECT_NE(interleaved_starts[0], interleaved_starts[2]);
    EXPECT_NE(session({"--seed", "9"}).first, interleaved_starts);
    // A seed drawn afresh is recorded.
    EXPECT_TRUE(session({}).second["settings"]["seed"].is_number_unsigned());
}

// Ctrl-C, SIGTERM or SIGHUP end the program that is running, whose process group the terminal's
// signals do not reach, then rtsuite by the same signal, before any other run and with no report:
// the stand-in writes its pid, asks its parent to stop and sleeps.
TEST_F(StandInPrograms, AStopSignalEndsTheRunningProgramThenRtsuiteByIt)
{
    const std::filesystem::path pids = directory / "pids";
    for (const auto& [signal_number, name] :
         {std::pair{SIGINT, "INT"}, std::pair{SIGTERM, "TERM"}, std::pair{SIGHUP, "HUP"}}) {
        std::filesystem::remove(pids);
        add_program("semlock", "echo $$ >> '" + pids.string() + "'; kill -" + name + " $PPID; exec sleep 30");
        const std::filesystem::path json = directory / "report.json";
        const ProgramRun run = run_program({program_path("rtsuite"), "run", "semlock", "--repeat", "2", "--ops", "10",
                                            "--bin", directory.string(), "--json", json.string()});
        EXPECT_EQ(run.end_signal, signal_number) << name << ": " << run.exit_status << run.out << run.err;
        EXPECT_EQ(run.out, "interrupted: 0 of 1 programs finished\n") << name;
        EXPECT_FALSE(std::filesystem::exists(json)) << name;
        std::ifstream pid_file(pids);
        std::vector<pid_t> started;
        for (pid_t pid; pid_file >> pid;) {
            started.push_back(pid);
        }
        ASSERT_EQ(started.size(), 1u) << name << ": the second run started";
        // rtsuite reaped it before it ended: no process of that pid is left.
        const bool gone = kill(started.front(), 0) != 0 && errno == ESRCH;
        EXPECT_TRUE(gone) << name << ": the stand-in " << started.front() << " outlived rtsuite";
        std::ifstream command_line("/proc/" + std::to_string(started.front()) + "/cmdline");
        std::string command;
        if (!gone && std::getline(command_line, command, '\0') && command == "sleep") {
            kill(started.front(), SIGKILL);
        }
    }
}

// Ctrl-C (or SIGTERM) sent to rtsuite while a program runs: the table holds the programs with runs
// finished before it, each with those runs, and says it was interrupted; rtsuite then ends by the
// signal, its report files removed, and starts no other program.
TEST_F(StandInPrograms, AStopSignalPrintsTheTableOfWhatWasFinished)
{
    const std::filesystem::path stopping = directory / "stopping";
    const std::filesystem::path unstarted = directory / "yieldtime started";
    const std::string result = "printf '2\\t: cycles - 1000; on semaphore - 100\\n'";
    for (const auto& [signal_number, name] : {std::pair{SIGINT, "SIGINT"}, std::pair{SIGTERM, "SIGTERM"}}) {
        std::filesystem::remove(stopping);
        std::filesystem::remove(directory / "mutexlock.starts");
        add_program("semlock", result);
        add_program("semnamed", result);
        add_program_by_run("mutexlock", {result, "touch '" + stopping.string() + "'; exec sleep 30"});
        add_program("yieldtime", "touch '" + unstarted.string() + "'");
        const std::filesystem::path json = directory / "report.json";
        const std::filesystem::path markdown = directory / "report.md";
        StartedProgram rtsuite({program_path("rtsuite"), "run", "semlock", "semnamed", "mutexlock", "yieldtime",
                                "--repeat", "2", "--ops", "10", "--no-distribution", "--order", "sequential", "--bin",
                                directory.string(), "--json", json.string(), "--markdown", markdown.string()},
                               stop_signals_default());
        ASSERT_TRUE(appears(stopping, 30s)) << name << ": mutexlock's second run did not start";
        ASSERT_EQ(kill(rtsuite.pid(), signal_number), 0);
        const ProgramRun run = rtsuite.wait(30s);
        EXPECT_EQ(run.end_signal, signal_number) << name << ": " << run.exit_status << run.err;
        std::vector<std::string> programs;
        for (const std::string& line : split_lines(run.out)) {
            if (line.starts_with("cycles:")) {
                break;
            }
            programs.push_back(line.substr(0, line.find(' ')));
        }
        EXPECT_EQ(programs, (std::vector<std::string>{"program", "semlock", "semnamed", "mutexlock"}))
            << name << ": " << run.out;
        EXPECT_TRUE(run.out.ends_with("\ninterrupted: 2 of 4 programs finished; the rows of the others hold fewer "
                                      "runs than 2: 1 (mutexlock)\n"))
            << name << ": " << run.out;
        EXPECT_FALSE(std::filesystem::exists(json)) << name;
        EXPECT_FALSE(std::filesystem::exists(markdown)) << name;
        EXPECT_FALSE(std::filesystem::exists(unstarted)) << name;
    }
}

// On a terminal, standard error shows each step: the program's place among all, its probe run or
// its run, the runs done of all and, from the first one done, the time left.
TEST_F(StandInPrograms, ProgressShowsThePlaceTheRunsDoneAndTheTimeLeft)
{
    const TerminalStandardError terminal;
    if (!terminal.opened()) {
        GTEST_SKIP() << "no pseudo-terminal to be had: " << std::strerror(errno);
    }
    add_program("semlock", "printf '2\\t: cycles - 1000; on semaphore - 100\\n'");
    add_program("mutexlock", "printf '2\\t: cycles - 1000; on mutex - 100\\n'");
    const ProgramRun run = run_program({program_path("rtsuite"), "run", "semlock", "mutexlock", "--repeat", "2",
                                        "--no-distribution", "--order", "sequential", "--bin", directory.string()},
                                       terminal.setup());
    EXPECT_EQ(run.exit_status, 0) << run.out;
    EXPECT_EQ(progress_lines(terminal.written()), (std::vector<std::string>{
                                                      "[1/2] semlock probe run, 0 of 4 runs done",
                                                      "[2/2] mutexlock probe run, 0 of 4 runs done",
                                                      "[1/2] semlock run 1 of 2, 0 of 4 runs done",
                                                      "[1/2] semlock run 2 of 2, 1 of 4 runs done, about N s left",
                                                      "[2/2] mutexlock run 1 of 2, 2 of 4 runs done, about N s left",
                                                      "[2/2] mutexlock run 2 of 2, 3 of 4 runs done, about N s left",
                                                  }));
}

// A report that cannot be written is refused before any program runs: the stand-in would leave a mark.
TEST_F(StandInPrograms, RefusesAnUnwritableReportPathBeforeAnyRun)
{
    const std::filesystem::path mark = directory / "ran";
    add_program("semlock", "touch '" + mark.string() + "'");
    for (const char* option : {"--json", "--svg"}) {
        const std::string path = (directory / "missing" / "report").string();
        const ProgramRun run =
            run_program({program_path("rtsuite"), "run", "semlock", "--bin", directory.string(), option, path});
        EXPECT_EQ(run.exit_status, 2) << option;
        EXPECT_EQ(run.out, "") << option;
        EXPECT_EQ(run.err, "rtsuite run: cannot write " + path + ": No such file or directory\n") << option;
        EXPECT_FALSE(std::filesystem::exists(mark)) << option;
    }
}

// --explain needs root: an unprivileged rtsuite (as nobody when the test has root) says so and
// starts nothing, writes no report and leaves no trace instance behind.
TEST_F(StandInPrograms, RefusesExplainWithoutRootBeforeAnyRun)
{
    const std::filesystem::path mark = directory / "ran";
    add_program("semlock", "touch '" + mark.string() + "'");
    // Open to nobody, so that a run it should not have started could leave its mark and its report.
    std::filesystem::permissions(directory, std::filesystem::perms::all);
    const std::string json = (directory / "report.json").string();
    std::vector<std::string> command = {program_path("rtsuite"), "run",    "--explain=3", "semlock", "--bin",
                                        directory.string(),      "--json", json};
    if (geteuid() == 0) {
        command.insert(command.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    // The instances whose owner ("rtsuite-<pid>-...") has ended: a tracing test running beside this
    // one has a live owner, and the refused run would have left one of these.
    const auto instances = [] {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/sys/kernel/tracing/instances", error)) {
            const std::string name = entry.path().filename();
            const pid_t owner = name.starts_with("rtsuite-") ? std::atoi(name.c_str() + 8) : 0;
            if (owner <= 0 || (kill(owner, 0) != 0 && errno == ESRCH)) {
                names.push_back(name);
            }
        }
        return names;
    };
    const std::vector<std::string> instances_before = instances();
    const ProgramRun run = run_program(command);
    EXPECT_EQ(run.exit_status, 2) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "rtsuite run: explain: tracing needs root\n");
    EXPECT_FALSE(std::filesystem::exists(mark));
    EXPECT_FALSE(std::filesystem::exists(json));
    EXPECT_EQ(instances(), instances_before);
}

// A report written over a longer file leaves nothing of the old content behind, and each is what
// export writes of the run file.
TEST_F(StandInPrograms, ReplacesTheWholeOfAnExistingReportFile)
{
    add_program("semlock", "printf '2\\t: cycles - 1000; on semaphore - 100\\n'");
    std::string old_content;
    for (int line = 0; line < 20'000; ++line) {
        old_content += "stale report\n";
    }
    const std::vector<std::pair<std::string, std::filesystem::path>> reports = {
        {"--json", directory / "report.json"},
        {"--svg", directory / "report.svg"},
        {"--gbench-json", directory / "gbench.json"},
        {"--markdown", directory / "report.md"}};
    std::vector<std::string> command = {
        program_path("rtsuite"), "run",   "semlock",         "--repeat", "1", "--ops", "10",
        "--no-distribution",     "--bin", directory.string()};
    for (const auto& [option, path] : reports) {
        std::ofstream(path) << old_content;
        command.insert(command.end(), {option, path.string()});
    }
    const ProgramRun run = run_program(command);
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    for (const auto& [option, path] : reports) {
        std::ifstream file(path);
        const std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        EXPECT_EQ(content.find("stale report"), std::string::npos) << option;
        if (option == "--svg") {
            EXPECT_TRUE(content.ends_with("</svg>\n")) << content.substr(0, 200);
        } else if (option == "--markdown") {
            EXPECT_TRUE(content.starts_with("- ")) << content.substr(0, 200);
        } else {
            EXPECT_FALSE(nlohmann::json::parse(content, nullptr, false).is_discarded()) << option;
        }
    }
    // Each report is the one export writes of the run file, and the table the one run printed.
    const std::map<std::string, std::string> formats = {
        {"--json", "json"}, {"--svg", "svg"}, {"--gbench-json", "gbench"}, {"--markdown", "markdown"}};
    for (const auto& [option, path] : reports) {
        const ProgramRun exported = run_program(
            {program_path("rtsuite"), "export", "--format", formats.at(option), (directory / "report.json").string()});
        EXPECT_EQ(exported.exit_status, 0) << option << ": " << exported.err;
        EXPECT_EQ(exported.out, read_text_file(path.string())) << option;
    }
    const ProgramRun table =
        run_program({program_path("rtsuite"), "export", "--format", "table", (directory / "report.json").string()});
    EXPECT_EQ(table.out, run.out);
}

// The placement decides the mask each program starts with and whether it binds its threads; a
// priority that can be had is what every run was read back to have.
TEST_F(StandInPrograms, RunsEachProgramWithItsPlacementAndPriority)
{
    const std::vector<int> allowed = allowed_processors();
    if (allowed.size() < 3) {
        GTEST_SKIP() << "needs three processors, this process may use " << allowed.size();
    }
    if (fifo_priority_refusal(10)) {
        GTEST_SKIP() << "SCHED_FIFO at priority 10 cannot be had here: " << *fifo_priority_refusal(10);
    }
    const std::string given =
        format_cpu_list({allowed[allowed.size() - 3], allowed[allowed.size() - 2], allowed.back()});
    add_program("semlock", "printf '2\\t: cycles - 3000; on semaphore - 3\\n'");
    add_program("yieldtime", "printf '2\\t: cycles - 3000; on sched - 1\\n'");
    const std::string json = (directory / "report.json").string();
    const ProgramRun run = run_program({program_path("rtsuite"), "run", "semlock", "yieldtime", "--repeat", "1",
                                        "--ops", "10", "--no-distribution", "--cpus", given, "--priority", "10",
                                        "--bin", directory.string(), "--json", json});
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("\nevery program ran under SCHED_FIFO at priority 10\n"), std::string::npos) << run.out;
    std::ifstream file(json);
    const nlohmann::json report = nlohmann::json::parse(file);
    EXPECT_EQ(report["priority"], 10);
    // semlock spread over two processors, away from the first given; yieldtime on one.
    const nlohmann::json& semlock = report["programs"][0];
    EXPECT_EQ(semlock["placement"], "spread");
    EXPECT_EQ(semlock["bound_each_thread"], true);
    EXPECT_EQ(semlock["runs"][0]["command"].back(), "-a");
    const nlohmann::json& yieldtime = report["programs"][1];
    EXPECT_EQ(yieldtime["placement"], "same");
    EXPECT_EQ(yieldtime["bound_each_thread"], false);
    EXPECT_EQ(yieldtime["runs"][0]["command"], nlohmann::json::array({(directory / "yieldtime").string(), "-n", "10"}));
    EXPECT_EQ(parse_cpu_list(yieldtime["cpus"].get<std::string>()).cpus.size(), 1u);
    for (const nlohmann::json& program : report["programs"]) {
        EXPECT_EQ(program["runs"][0]["scheduling"], (nlohmann::json{{"policy", "SCHED_FIFO"}, {"priority", 10}}));
    }

    // --placement is the cycle-measuring programs': listst stays free over every processor given.
    add_program("listst", "echo 'evaluation time: 0.25 sec.'");
    const ProgramRun same =
        run_program({program_path("rtsuite"), "run", "semlock", "listst", "--repeat", "1", "--ops", "10",
                     "--no-distribution", "--placement", "same", "--cpus", given, "--bin", directory.string()});
    EXPECT_TRUE(std::regex_search(same.out, std::regex("\nsemlock +same +[0-9]+ +10 "))) << same.out;
    EXPECT_TRUE(std::regex_search(same.out, std::regex("\nlistst +free +" + given + " +10 "))) << same.out;
}

// What cannot be had is refused before anything runs, with the reason and status 2, as ab refuses it.
TEST(Rtsuite, RefusesAPriorityOrProcessorsItCannotHaveBeforeAnyRun)
{
    const struct {
        std::vector<std::string> arguments;
        bool unprivileged;
        std::string err;
    } cases[] = {
        {{"--priority", "100"},
         false,
         "rtsuite run: --priority 100: priority 100 is outside SCHED_FIFO's range 1 to 99\n"},
        {{"--priority", "0"}, false, "rtsuite run: --priority 0: priority 0 is outside SCHED_FIFO's range 1 to 99\n"},
        // Read as decimal, where CLI11 alone reads a leading 0 as octal: 64, a priority that can be had.
        {{"--priority", "0100"},
         false,
         "rtsuite run: --priority 100: priority 100 is outside SCHED_FIFO's range 1 to 99\n"},
        {{"--priority", "50"}, true, "rtsuite run: --priority 50: SCHED_FIFO at priority 50: Operation not permitted"},
        {{"--cpus", "1023"},
         false,
         "rtsuite run: --cpus 1023: processor 1023 is not among those this process may run on"},
    };
    for (const auto& c : cases) {
        ProgramSetup setup;
        if (c.unprivileged) {
            // Without CAP_SYS_NICE and with no real-time limit, as an ordinary user is.
            setup.before_exec = [] {
                const rlimit no_realtime{0, 0};
                setrlimit(RLIMIT_RTPRIO, &no_realtime);
                if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
                    _exit(126);
                }
            };
        }
        std::vector<std::string> command = {program_path("rtsuite"), "run", "semlock"};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun run = run_program(command, setup);
        EXPECT_EQ(run.exit_status, 2) << testing::PrintToString(c.arguments) << run.err;
        EXPECT_EQ(run.out, "") << testing::PrintToString(c.arguments);
        EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
    }
}

// A run file of three programs, nine runs each, with the given per-run figures: semlock's p50 and
// listst's evaluation time, and yieldtime's average without a distribution.
SuiteReport run_file_report(const std::vector<std::uint64_t>& semlock_p50,
                            const std::vector<std::uint64_t>& yieldtime_average,
                            const std::vector<double>& listst_seconds)
{
    SuiteReport report;
    report.machine.cycles_per_second = 2'500'000'000;
    report.machine.cores = 4;
    report.all_succeeded = true;
    const auto program = [](const char* name, const char* placement) {
        ProgramReport record;
        record.name = name;
        record.placement = value_named<Placement>(placement);
        record.ops_per_run = 1000;
        return record;
    };
    ProgramReport semlock = program("semlock", "spread");
    for (std::uint64_t p50 : semlock_p50) {
        RunRecord run;
        run.results = {{"2", 40'000, "; on semaphore - ", 40}, {"3", 40'000, "; on semaphore - ", 40}};
        run.distribution = DistributionSummary{2000, 10, p50, p50, p50, p50, p50};
        run.histogram = {{16, 2000}};
        semlock.runs.push_back(run);
    }
    ProgramReport yieldtime = program("yieldtime", "same");
    for (std::uint64_t average : yieldtime_average) {
        RunRecord run;
        run.results = {{"2", average * 2000, "; on sched - ", average},
                       {"3", average * 2000, "; on sched - ", average}};
        yieldtime.runs.push_back(run);
    }
    ProgramReport listst = program("listst", "free");
    for (double seconds : listst_seconds) {
        RunRecord run;
        run.evaluation_seconds = seconds;
        listst.runs.push_back(run);
    }
    report.programs = {semlock, yieldtime, listst};
    return report;
}

// Google Benchmark's compare.py reads the export of two run files, names every program, and finds
// the same U test p-value as rtsuite compare on the same figures (with one counter rate, the
// nanoseconds rank as the cycles do).
TEST_F(StandInPrograms, CompareDotPyReadsTheExportAndAgreesWithCompare)
{
    const std::string compare_py = "/usr/share/benchmark/compare.py";
    // The script is passed to the interpreter as an argument, so it needs to be readable, while
    // the interpreter itself must be executable.
    if (access(compare_py.c_str(), R_OK) != 0 || access("/usr/bin/python3", X_OK) != 0) {
        GTEST_SKIP() << "needs " << compare_py << " (libbenchmark-tools) and /usr/bin/python3 with SciPy";
    }
    // semlock's p50 moves from about 30 to about 46, while the other two programs keep nearly the
    // same figures. The comparison thus covers a very small p-value as well as large ones.
    const std::vector<std::pair<std::string, SuiteReport>> files = {
        {"base",
         run_file_report({30, 31, 30, 33, 29, 30, 31, 32, 30}, {4000, 4100, 3900, 4050, 4000, 3950, 4020, 4010, 3990},
                         {0.80, 0.81, 0.80, 0.82, 0.79, 0.81, 0.80, 0.80, 0.81})},
        {"new",
         run_file_report({45, 46, 44, 49, 45, 47, 46, 45, 44}, {4010, 4080, 3920, 4000, 4030, 3940, 4020, 3990, 4000},
                         {0.81, 0.80, 0.80, 0.82, 0.80, 0.81, 0.79, 0.81, 0.80})},
    };
    for (const auto& [name, report] : files) {
        std::ofstream(directory / (name + ".json")) << report_to_json(report);
        // The export goes to standard output and is stored for compare.py under a second name,
        // next to the run file it came from.
        const ProgramRun exported = run_program(
            {program_path("rtsuite"), "export", "--format", "gbench", (directory / (name + ".json")).string()});
        ASSERT_EQ(exported.exit_status, 0) << exported.err;
        std::ofstream(directory / (name + ".gbench.json")) << exported.out;
    }
    const ProgramRun compared = run_program(
        {"/usr/bin/python3", compare_py, "--no-color", "-d", (directory / "diff.json").string(), "benchmarks",
         (directory / "base.gbench.json").string(), (directory / "new.gbench.json").string()});
    ASSERT_EQ(compared.exit_status, 0) << compared.out << compared.err;
    // Reads the run files themselves, not their exports, so the two p-values reach the check below
    // by separate paths.
    const ProgramRun ours =
        run_program({program_path("rtsuite"), "compare", (directory / "base.json").string(),
                     (directory / "new.json").string(), "--drift", "0", "--json", (directory / "ours.json").string()});
    // compare.py judges the runs alone, as --drift 0 does: semlock is slower.
    EXPECT_EQ(ours.exit_status, 1) << ours.out << ours.err;

    std::ifstream diff_file(directory / "diff.json");
    const nlohmann::json diff = nlohmann::json::parse(diff_file);
    std::ifstream ours_file(directory / "ours.json");
    const nlohmann::json comparison = nlohmann::json::parse(ours_file);
    std::map<std::string, double> theirs;
    for (const nlohmann::json& entry : diff) {
        // Entries without a U test result are passed over; the loop below requires one for every
        // program.
        if (entry.contains("utest") && entry["utest"].contains("time_pvalue")) {
            theirs[entry["name"]] = entry["utest"]["time_pvalue"];
        }
    }
    ASSERT_EQ(comparison["programs"].size(), 3u) << comparison.dump();
    for (const nlohmann::json& program : comparison["programs"]) {
        const std::string name = program["name"];
        // Must come before the lookup: operator[] would insert a missing name with the value 0,
        // and a tolerance relative to it would then be 0 as well.
        ASSERT_EQ(theirs.count(name), 1u) << name << " is missing from compare.py's report: " << compared.out;
        // The tolerance is relative, as p-values may be very small: a fixed 1e-12 could accept a
        // wrong value of that size.
        EXPECT_NEAR(theirs[name], program["p_value"].get<double>(), 1e-12 * theirs[name]) << name;
    }
}

// A usage error ends with status 2, as getopt tools and argparse do, and a message that names the
// mistake: the option it does not know (not its value, for a PROGRAM), the value and what its option
// takes, the option ab takes only elsewhere.
TEST(Rtsuite, RefusesBadCommandLinesWithStatusTwo)
{
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{}, "rtsuite: a command is required: run, compare, ab, export, report\n"},
        {{"walk"}, "rtsuite: unknown command walk\n"},
        {{"rnu"}, "rtsuite: unknown command rnu; did you mean run?\n"},
        {{"--jsno"}, "rtsuite: unknown option --jsno\n"},
        {{"run", "nosuchprogram"},
         "rtsuite run: PROGRAM: nosuchprogram not in "
         "{semlock,semnamed,mutexlock,yieldtime,semring,sigpong,listst,listmt}\n"},
        {{"run", "--unknown"}, "rtsuite run: unknown option --unknown\n"},
        {{"run", "--=x"}, "rtsuite run: unexpected argument --=x\n"},
        {{"run", "--jsno", "x.json", "semlock"}, "rtsuite run: unknown option --jsno; did you mean --json?\n"},
        {{"run", "--jsno=x.json", "semlock"}, "rtsuite run: unknown option --jsno; did you mean --json?\n"},
        {{"run", "-r", "3", "semlock"}, "rtsuite run: unknown option -r; did you mean --repeat?\n"},
        {{"run", "semlock", "--no-distrib"},
         "rtsuite run: unknown option --no-distrib; did you mean --no-distribution?\n"},
        {{"run", "--pairs", "3"}, "rtsuite run: unknown option --pairs\n"},
        {{"run", "--repeat", "0"}, "rtsuite run: --repeat: 0 is not a whole number from 1 to 1000\n"},
        {{"run", "--repeat", "abc"}, "rtsuite run: --repeat: abc is not a whole number from 1 to 1000\n"},
        {{"run", "--ops", "-1"}, "rtsuite run: --ops: -1 is not a whole number from 1 to 2147483647\n"},
        {{"run", "--ops", "1.5"}, "rtsuite run: --ops: 1.5 is not a whole number from 1 to 2147483647\n"},
        {{"run", "--min-time", "x"}, "rtsuite run: --min-time: x is not a number from 0.001 to 3600\n"},
        {{"run", "--time-limit", "0"}, "rtsuite run: --time-limit: 0 is not a number from 0.1 to 86400\n"},
        {{"run", "--seed", "-1"}, "rtsuite run: --seed: -1 is not a whole number from 0 to 18446744073709551615\n"},
        {{"run", "--priority", "high"},
         "rtsuite run: --priority: high is not a whole number from -2147483648 to 2147483647\n"},
        {{"run", "--explain=abc"}, "rtsuite run: --explain: abc is not a whole number from 1 to 100000\n"},
        {{"run", "--bin", "/nonexistent"}, "rtsuite run: --bin: Directory does not exist: /nonexistent\n"},
        {{"run", "--cpus", "3-1"}, "rtsuite run: --cpus: \"3-1\" runs backwards\n"},
        {{"run", "--placement", "everywhere"}, "rtsuite run: --placement: everywhere not in {same,spread,free}\n"},
        {{"run", "--markdown"}, "rtsuite run: --markdown: 1 required TEXT missing\n"},
        {{"run", "--label", "my board"},
         "rtsuite run: --label: \"my board\" is not 1 to 64 letters, digits, '.', '_' and '-'\n"},
        {{"run", "--label", "a;b"}, "rtsuite run: --label: \"a;b\" is not 1 to 64 letters, digits, '.', '_' and '-'\n"},
        {{"run", "--label", ""}, "rtsuite run: --label: \"\" is not 1 to 64 letters, digits, '.', '_' and '-'\n"},
        {{"run", "--label", std::string(65, 'x')},
         "rtsuite run: --label: \"" + std::string(65, 'x') + "\" is not 1 to 64 letters, digits, '.', '_' and '-'\n"},
        {{"compare", "/nonexistent/a.json", "/nonexistent/b.json"},
         "rtsuite compare: cannot read /nonexistent/a.json: No such file or directory\n"},
        {{"compare", "only-one.json"}, "rtsuite compare: cannot read only-one.json: No such file or directory\n"},
        {{"compare", "a.json", "b.json", "--alpha", "x"}, "rtsuite compare: --alpha: x is not a number\n"},
        {{"compare", "a.json", "b.json", "--match", "both"},
         "rtsuite compare: --match: both not in {placement,name}\n"},
        // After "--" an option is read as one, not as a new side's file.
        {{"compare", "a.json", "--", "b.json", "--drfit", "0"},
         "rtsuite compare: unknown option --drfit; did you mean --drift?\n"},
        {{"compare", "a.json", "--", "b.json", "--drift", "x"}, "rtsuite compare: --drift: x is not a number\n"},
        {{"export", "--format", "gbench", "/nonexistent/run.json"},
         "rtsuite export: cannot read /nonexistent/run.json: No such file or directory\n"},
        {{"export", "--format", "csv", "run.json"},
         "rtsuite export: --format: csv not in {table,markdown,json,svg,gbench,lava}\n"},
        {{"export", "--format", "json", "a.json", "b.json"}, "rtsuite export: unexpected argument b.json\n"},
        {{"ab", "--new", ""}, "rtsuite ab: --base is required\n"},
        {{"ab", "--base", "", "--new", "", "--svg", "x.svg"},
         "rtsuite ab: --svg: not an option of ab: ab writes only --json\n"},
        {{"ab", "--base", "", "--new", "", "--gbench-json", "x.json", "semlock"},
         "rtsuite ab: --gbench-json: not an option of ab: ab writes only --json\n"},
        {{"ab", "--repeat", "3", "--base", "", "--new", ""},
         "rtsuite ab: --repeat: not an option of ab: ab takes its runs in pairs\n"},
        {{"ab", "--base", "", "--new", "", "--pairs", "0"},
         "rtsuite ab: --pairs: 0 is not a whole number from 1 to 100000\n"},
        {{"ab", "--base", "", "--new", "", "--threshold", "1001"},
         "rtsuite ab: --threshold: 1001 is not a number from 0 to 1000\n"},
        {{"ab", "--base", "", "--new", "", "--jsno", "x.json"},
         "rtsuite ab: unknown option --jsno; did you mean --json?\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> command = {program_path("rtsuite")};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun run = run_program(command);
        EXPECT_EQ(run.exit_status, 2) << testing::PrintToString(c.arguments);
        EXPECT_EQ(run.out, "") << testing::PrintToString(c.arguments);
        EXPECT_EQ(run.err, c.err) << testing::PrintToString(c.arguments);
    }
    const ProgramRun help = run_program({program_path("rtsuite"), "run", "--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_NE(help.out.find("--repeat"), std::string::npos);
    // The version as the package spells it, the same for both spellings of the option.
    const ProgramRun version = run_program({program_path("rtsuite"), "--version"});
    EXPECT_EQ(version.exit_status, 0) << version.err;
    EXPECT_TRUE(std::regex_match(version.out, std::regex("rtsuite [0-9][0-9A-Za-z.+~]*\n"))) << version.out;
    EXPECT_EQ(version.err, "");
    const ProgramRun short_version = run_program({program_path("rtsuite"), "-V"});
    EXPECT_EQ(short_version.exit_status, 0);
    EXPECT_EQ(short_version.out, version.out);
}

TEST(Rtsuite, RunsTheWholeSuiteEndToEnd)
{
    char pattern[] = "/tmp/rtsuite-report-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path directory = pattern;
    ProgramSetup setup;
    // All eight programs run within this one call, so the limit is set for the whole suite.
    setup.time_limit = std::chrono::minutes(10);
    const ProgramRun run =
        run_program({program_path("rtsuite"), "run", "--repeat", "1", "--ops", "50", "--trace", "--json",
                     (directory / "r.json").string(), "--svg", (directory / "r.svg").string()},
                    setup);
    // SVG elements are in a namespace, so a plain `//rect` would find none in XPath; local-name()
    // compares the name without it. xmllint also has to parse the file, so malformed XML fails
    // here.
    const ProgramRun chart =
        run_program({"/usr/bin/xmllint", "--xpath", "count(//*[local-name()='rect'][@class='bar'])",
                     (directory / "r.svg").string()});
    const ProgramRun percentiles =
        run_program({"/usr/bin/xmllint", "--xpath", "count(//*[local-name()='polyline'][@class='percentile'])",
                     (directory / "r.svg").string()});
    std::ifstream file(directory / "r.json");
    // Without exceptions, because a throw would leave the test before the directory is removed. A
    // broken or absent report is caught by is_discarded below.
    const nlohmann::json report = nlohmann::json::parse(file, nullptr, false);
    // Everything needed has been read by now. Removing the directory before the first assertion
    // that can end the test keeps a failure from leaving it behind.
    std::filesystem::remove_all(directory);

    EXPECT_EQ(run.exit_status, 0) << run.out;
    const std::vector<std::string> lines = split_lines(run.out);
    ASSERT_GE(lines.size(), 9u) << run.out;
    // Row 0 is the heading and the eight programs follow it, which is why at least nine lines are
    // required above.
    for (size_t row = 1; row <= 8; ++row) {
        EXPECT_TRUE(lines[row].ends_with("  ok")) << lines[row];
    }
    EXPECT_EQ(chart.out, "8\n");
    EXPECT_EQ(percentiles.out, "6\n");
    ASSERT_FALSE(report.is_discarded());
    EXPECT_EQ(report["programs"].size(), 8u);
    EXPECT_EQ(report["all_succeeded"], true);
    // Every cycle-measuring program recorded every operation: 50 per thread (sigpong: its 49 waits).
    for (const nlohmann::json& program : report["programs"]) {
        // Programs that report an evaluation time have no per-thread results, and for them the
        // distribution must be null.
        const bool measures_cycles = program["runs"][0]["results"].size() > 0;
        const std::uint64_t per_thread = program["name"] == "sigpong" ? 49 : 50;
        EXPECT_EQ(program["aggregate"]["distribution"].is_null(), !measures_cycles) << program["name"];
        if (measures_cycles) {
            // The results hold one entry per measuring thread, so two threads make 2 x 50 = 100
            // operations, or 2 x 49 = 98 for sigpong.
            EXPECT_EQ(program["aggregate"]["distribution"]["count"], per_thread * program["runs"][0]["results"].size())
                << program["name"];
        }
    }
}

// `rtsuite ab` against two directories of stand-ins, one per side, each of which writes its side's
// name to one log of starts as it runs.
class AbSession : public StandInPrograms {
protected:
    // The base class's SetUp has to come first, because it makes the directory in which the two
    // sides' subdirectories are created.
    void SetUp() override
    {
        StandInPrograms::SetUp();
        for (const char* side : {"base", "new"}) {
            std::filesystem::create_directory(directory / side);
        }
    }

    // The program on that side: an average of `average` cycles, or one of the averages in turn,
    // after sleeping `seconds` where that is not 0.
    void add_side(const std::string& side, const std::vector<int>& averages, const std::string& program = "semlock",
                  double seconds = 0)
    {
        const std::string starts = (directory / (side + "." + program + ".starts")).string();
        std::string script = "echo " + side + " >> '" + (directory / "order").string() +
                             "'\n"
                             "start=$(($(cat '" +
                             starts + "' 2>/dev/null || echo 0) + 1)); echo $start > '" + starts + "'\n" +
                             (seconds > 0 ? "sleep " + std::to_string(seconds) + "\n" : "") + "case $(((start - 1) % " +
                             std::to_string(averages.size()) + ")) in\n";
        for (size_t index = 0; index < averages.size(); ++index) {
            script += std::to_string(index) + ") printf '2\\t: cycles - 1000; on semaphore - " +
                      std::to_string(averages[index]) + "\\n';;\n";
        }
        write_side_program(side, program, script + "esac");
    }

    // The program on that side: it runs the script.
    void write_side_program(const std::string& side, const std::string& program, const std::string& script)
    {
        const std::filesystem::path path = directory / side / program;
        std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    // Start every side afresh: no log of the order, no count of starts.
    void forget_runs()
    {
        for (const auto& entry : std::filesystem::directory_iterator(directory)) {
            if (entry.path().filename() == "order" || entry.path().extension() == ".starts") {
                std::filesystem::remove(entry.path());
            }
        }
    }

    // The command line of rtsuite ab on the programs with both sides' directories and the extra arguments.
    std::vector<std::string> ab_command(const std::vector<std::string>& extra,
                                        const std::vector<std::string>& programs = {"semlock"})
    {
        std::vector<std::string> command = {program_path("rtsuite"), "ab"};
        command.insert(command.end(), programs.begin(), programs.end());
        const std::vector<std::string> sides = {"--base",
                                                "--bin " + (directory / "base").string(),
                                                "--new",
                                                "--bin '" + (directory / "new").string() + "'",
                                                "--ops",
                                                "10",
                                                "--no-distribution"};
        command.insert(command.end(), sides.begin(), sides.end());
        command.insert(command.end(), extra.begin(), extra.end());
        return command;
    }

    ProgramRun ab(const std::vector<std::string>& extra, const std::vector<std::string>& programs = {"semlock"})
    {
        return run_program(ab_command(extra, programs));
    }

    // The sides in the order they ran.
    std::vector<std::string> order()
    {
        std::ifstream file(directory / "order");
        std::vector<std::string> sides;
        for (std::string side; std::getline(file, side);) {
            sides.push_back(side);
        }
        return sides;
    }
};

// The table's row of semlock, its notes and the exit status, for sides whose figures differ.
TEST_F(AbSession, TheVerdictFollowsTheSidesFigures)
{
    const struct {
        const char* name;
        std::vector<int> base;
        std::vector<int> candidate;
        std::vector<std::string> extra;
        int status;
        const char* row;
        const char* inconclusive_note = nullptr; // the line under the table, as a pattern
    } cases[] = {
        {"30 % slower",
         {100},
         {130},
         {},
         1,
         R"(semlock +avg cycles +10 +100\.0 +130\.0 +\+30\.0% +\+30\.0% to \+30\.0% +- +slower)"},
        {"equal sides",
         {100},
         {100},
         {"--pairs", "12"},
         0,
         R"(semlock +avg cycles +12 +100\.0 +100\.0 +\+0\.0% +\+0\.0% to \+0\.0% +- +same)"},
        {"5 % slower, within a threshold of 10 %",
         {100},
         {105},
         {"--pairs", "12", "--threshold", "10"},
         0,
         R"(semlock +avg cycles +12 +100\.0 +105\.0 +\+5\.0% +\+5\.0% to \+5\.0% +- +same)"},
        {"noisy",
         {100},
         {95, 100, 102, 105, 110},
         {"--pairs", "10"},
         0,
         R"(semlock +avg cycles +10 +100\.0 +102\.0 +.* +inconclusive)",
         R"(semlock: inconclusive after 10 pairs; about [0-9]+ pairs in all would likely settle it)"},
    };
    for (const auto& c : cases) {
        forget_runs();
        add_side("base", c.base);
        add_side("new", c.candidate);
        const ProgramRun run = ab(c.extra);
        EXPECT_EQ(run.exit_status, c.status) << c.name << ": " << run.out << run.err;
        const std::vector<std::string> lines = split_lines(run.out);
        ASSERT_GE(lines.size(), 3u) << c.name << ": " << run.out;
        EXPECT_TRUE(std::regex_match(lines[1], std::regex(c.row))) << c.name << ": " << lines[1];
        EXPECT_EQ(lines[2], "change: new against base, the Hodges-Lehmann estimate of the paired log ratios; the "
                            "verdicts are taken on the interval at " +
                                std::string(c.extra.empty() ? "98.75" : "95") + " %")
            << c.name;
        if (c.inconclusive_note) {
            ASSERT_GE(lines.size(), 4u) << c.name << ": " << run.out;
            EXPECT_TRUE(std::regex_match(lines[3], std::regex(c.inconclusive_note))) << c.name << ": " << lines[3];
        }
    }
}

// Without --pairs a program whose verdict settles at the first look takes no more pairs; every pair's
// runs are back to back, base first as often as new first, in the order the seed draws for the first
// program; the seed is printed and gives the same order again.
TEST_F(AbSession, PairsAreBalancedAndTheSeedRepeatsTheirOrder)
{
    add_side("base", {100});
    add_side("new", {130});
    std::vector<std::string> first_order;
    for (int session = 0; session < 2; ++session) {
        std::filesystem::remove(directory / "order");
        const ProgramRun run = ab({"--seed", "12345"});
        EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
        EXPECT_NE(run.out.find("\nseed 12345 (--seed repeats the order of every pair)\n"), std::string::npos)
            << run.out;
        const std::vector<std::string> sides = order();
        ASSERT_EQ(sides.size(), 20u) << run.out;
        int new_first = 0;
        for (size_t pair = 0; pair < 10; ++pair) {
            EXPECT_NE(sides[2 * pair], sides[2 * pair + 1]) << "pair " << pair + 1;
            new_first += sides[2 * pair] == "new" ? 1 : 0;
        }
        EXPECT_EQ(new_first, 5);
        std::vector<std::string> drawn;
        for (const bool new_run_goes_first : new_run_first(12345, 0, 10)) {
            drawn.insert(drawn.end(), {new_run_goes_first ? "new" : "base", new_run_goes_first ? "base" : "new"});
        }
        EXPECT_EQ(sides, drawn);
        if (session == 0) {
            first_order = sides;
        } else {
            EXPECT_EQ(sides, first_order);
        }
    }
    // Without --seed the seed drawn is printed, and given back it draws the same order.
    std::filesystem::remove(directory / "order");
    const ProgramRun drawn_run = ab({});
    std::smatch seed_line;
    ASSERT_TRUE(std::regex_search(drawn_run.out, seed_line,
                                  std::regex(R"(\nseed ([0-9]+) \(--seed repeats the order of every pair\)\n)")))
        << drawn_run.out;
    const std::vector<std::string> drawn_order = order();
    std::filesystem::remove(directory / "order");
    const ProgramRun repeated = ab({"--seed", seed_line[1]});
    EXPECT_EQ(repeated.exit_status, 1) << repeated.out << repeated.err;
    EXPECT_EQ(order(), drawn_order) << "seed " << seed_line[1];
}

// The run file holds both sides' runs, each with its side and pair, the session's settings and the
// verdicts and the command line; compare given that one file judges it again alike; every export
// names each side with its options, and the chart shows each side's median as ab printed it.
TEST_F(AbSession, TheRunFileHoldsBothSidesAndTheVerdicts)
{
    add_side("base", {100});
    add_side("new", {130});
    const std::string json = (directory / "ab.json").string();
    const std::vector<std::string> command = ab_command({"--seed", "7", "--json", json, "--label", "board-7"});
    const ProgramRun run = run_program(command);
    EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
    std::ifstream file(json);
    const nlohmann::json report = nlohmann::json::parse(file);
    EXPECT_EQ(report["schema_version"], run_file_schema_version);
    EXPECT_EQ(report["command_line"], nlohmann::json(command));
    EXPECT_EQ(report["label"], "board-7");
    ASSERT_EQ(report["programs"].size(), 2u);
    for (const auto& [index, side] : {std::pair{0, "base"}, std::pair{1, "new"}}) {
        const nlohmann::json& program = report["programs"][index];
        EXPECT_EQ(program["side"], side);
        ASSERT_EQ(program["runs"].size(), 10u);
        for (size_t run_index = 0; run_index < 10; ++run_index) {
            EXPECT_EQ(program["runs"][run_index]["side"], side);
            EXPECT_EQ(program["runs"][run_index]["pair"], run_index + 1);
        }
    }
    const nlohmann::json& session = report["session"];
    EXPECT_EQ(session["seed"], 7);
    EXPECT_EQ(session["base"]["options"], "--bin " + (directory / "base").string());
    EXPECT_EQ(session["new"]["settings"]["program_directory"], (directory / "new").string());
    EXPECT_EQ(session["looks"], nlohmann::json::array({10, 20, 40, 80}));
    // Without --pairs: the budget's looks, each at the confidence that keeps the session's at 95 %.
    EXPECT_TRUE(session["pairs"].is_null()) << session.dump();
    EXPECT_EQ(session["verdict_confidence"], 1 - 0.05 / 4);
    EXPECT_EQ(session["threshold_percent"], 2.0);
    EXPECT_EQ(session["budget_seconds"], 60.0);
    for (const char* side : {"base", "new"}) {
        const nlohmann::json& settings = session[side]["settings"];
        EXPECT_EQ(settings["min_time_seconds"], 0.05) << side;
        EXPECT_EQ(settings["order"], "sequential") << side;
        EXPECT_TRUE(settings["seed"].is_null()) << side;
        EXPECT_EQ(settings["ops"], 10) << side;
        EXPECT_EQ(settings["distribution"], false) << side;
        EXPECT_TRUE(session[side]["priority"].is_null()) << side;
    }
    EXPECT_EQ(report["comparison"], nlohmann::json::array({{{"name", "semlock"},
                                                            {"verdict", "slower"},
                                                            {"change", report["comparison"][0]["change"]},
                                                            {"interval", report["comparison"][0]["interval"]},
                                                            {"pairs", 10},
                                                            {"figure", "avg cycles"},
                                                            {"base_median", 100.0},
                                                            {"new_median", 130.0},
                                                            {"pairs_to_settle", nullptr},
                                                            {"p99_change", nullptr},
                                                            {"p99_interval", nullptr},
                                                            {"failures", nlohmann::json::array()},
                                                            {"p50_counter_steps", nullptr}}}));
    EXPECT_NEAR(report["comparison"][0]["change"].get<double>(), 0.3, 1e-12);
    EXPECT_NEAR(report["comparison"][0]["interval"]["low"].get<double>(), 0.3, 1e-12);

    const ProgramRun compared = run_program({program_path("rtsuite"), "compare", json});
    EXPECT_EQ(compared.exit_status, 1) << compared.err;
    EXPECT_EQ(compared.out, run.out.substr(0, run.out.find("\nseed ") + 1));
    const ProgramRun compared_markdown = run_program({program_path("rtsuite"), "compare", json, "--markdown"});
    EXPECT_EQ(compared_markdown.exit_status, 1) << compared_markdown.err;
    const std::vector<std::string> markdown_lines = split_lines(compared_markdown.out);
    ASSERT_GE(markdown_lines.size(), 3u) << compared_markdown.out;
    EXPECT_TRUE(markdown_lines[0].starts_with("| ")) << markdown_lines[0];
    EXPECT_TRUE(std::regex_match(
        markdown_lines[2], std::regex(R"(\| semlock \| avg cycles \| 10 \| 100\.0 \| 130\.0 \| .* \| slower \|)")))
        << markdown_lines[2];
    // ab's row: semlock, the figure's two words, the pairs, the base median, the new median.
    std::istringstream row(split_lines(run.out).at(1));
    const std::vector<std::string> cells{std::istream_iterator<std::string>(row), std::istream_iterator<std::string>()};
    ASSERT_GE(cells.size(), 6u) << run.out;
    const std::string base = "semlock (base: --bin " + (directory / "base").string() + ")";
    const std::string candidate = "semlock (new: --bin '" + (directory / "new").string() + "')";
    const struct {
        const char* format;
        std::vector<std::string> texts;
    } exports[] = {
        {"table", {"\n" + base + " ", "\n" + candidate + " "}},
        {"markdown", {"\n| " + base + " |", "\n| " + candidate + " |"}},
        {"svg",
         {">" + base + "</text>", ">" + candidate + "</text>", " median (" + cells[4] + " avg cycles)</text>",
          " median (" + cells[5] + " avg cycles)</text>"}},
        {"gbench", {"\"name\": \"semlock/base\"", "\"name\": \"semlock/new\""}},
    };
    for (const auto& [format, texts] : exports) {
        const ProgramRun exported = run_program({program_path("rtsuite"), "export", "--format", format, json});
        EXPECT_EQ(exported.exit_status, 0) << format << ": " << exported.err;
        for (const std::string& expected : texts) {
            EXPECT_NE(exported.out.find(expected), std::string::npos) << format << ": " << expected << " in\n"
                                                                      << exported.out;
        }
    }
}

// Each side runs at the priority its own options ask for, and the run file records that one.
TEST_F(AbSession, EachSideKeepsItsOwnPriority)
{
    if (fifo_priority_refusal(10)) {
        GTEST_SKIP() << "SCHED_FIFO at priority 10 cannot be had here: " << *fifo_priority_refusal(10);
    }
    add_side("base", {100});
    add_side("new", {130});
    const std::string json = (directory / "ab.json").string();
    const ProgramRun run =
        run_program({program_path("rtsuite"), "ab", "semlock", "--base",
                     "--bin " + (directory / "base").string() + " --priority 10", "--new",
                     "--bin " + (directory / "new").string(), "--ops", "10", "--no-distribution", "--json", json});
    EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
    std::ifstream file(json);
    const nlohmann::json report = nlohmann::json::parse(file);
    EXPECT_EQ(report["session"]["base"]["priority"], 10);
    EXPECT_TRUE(report["session"]["new"]["priority"].is_null()) << report["session"]["new"];
}

// A side whose figures vary between runs is named with its side in the variation warning.
TEST_F(AbSession, NamesTheSideWhoseFiguresVary)
{
    add_side("base", {100});
    add_side("new", {100, 200});
    const ProgramRun run = ab({"--pairs", "10"});
    const std::vector<std::string> variation_lines = variation_warnings(run.out);
    // Five runs of 100 and five of 200: a sample deviation of 52.7 over a mean of 150.
    EXPECT_EQ(variation_lines, std::vector<std::string>{"warning: the per-run average varies between runs (coefficient "
                                                        "of variation) by 35.1 % (semlock, new side), so a single "
                                                        "run's figure does not repeat on this machine."})
        << run.out;
}

// A program whose runs fail on one side is a failed row, with the side, the reason and the end of
// its standard error, and fails the session; it takes no pairs after the first look, and the other
// programs are judged as ever. compare judges the file alike.
TEST_F(AbSession, AProgramWhoseRunsFailIsAFailedRowAndFailsTheSession)
{
    add_side("base", {100});
    write_side_program("new", "semlock",
                       "printf 'starting\\nthread 2\\nthread 3\\nsem_wait: Invalid argument\\n' >&2\nexit 3");
    add_side("base", {100}, "mutexlock");
    add_side("new", {100}, "mutexlock");
    const std::string json = (directory / "ab.json").string();
    const ProgramRun run = ab({"--json", json}, {"semlock", "mutexlock"});
    EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = split_lines(run.out);
    ASSERT_GE(lines.size(), 5u) << run.out;
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(semlock +- +0 +- +- +- +- +- +FAILED on new)"))) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(mutexlock +avg cycles +10 +100\.0 +100\.0 .* same)")))
        << lines[2];
    EXPECT_EQ(lines[4], "semlock: 10 of 10 runs failed on the new side, the last with exit status 3; standard "
                        "error: thread 2 thread 3 sem_wait: Invalid argument");

    std::ifstream file(json);
    const nlohmann::json report = nlohmann::json::parse(file);
    EXPECT_EQ(report["all_succeeded"], false);
    ASSERT_EQ(report["comparison"].size(), 2u) << report["comparison"];
    const nlohmann::json& failed = report["comparison"][0];
    EXPECT_EQ(failed["name"], "semlock");
    EXPECT_EQ(failed["verdict"], "failed");
    EXPECT_EQ(failed["pairs"], 0);
    EXPECT_EQ(failed["failures"], nlohmann::json::parse(R"([{"side": "new", "failed_runs": 10, "runs": 10,
        "last_failure": "exit status 3", "last_err": "thread 2\nthread 3\nsem_wait: Invalid argument"}])"));
    EXPECT_EQ(report["comparison"][1]["verdict"], "same");
    EXPECT_EQ(report["comparison"][1]["failures"], nlohmann::json::array());
    // Settled at the first look, as the equal program was.
    EXPECT_EQ(report["programs"][1]["runs"].size(), 10u);

    const ProgramRun compared = run_program({program_path("rtsuite"), "compare", json});
    EXPECT_EQ(compared.exit_status, 1) << compared.err;
    EXPECT_EQ(compared.out, run.out.substr(0, run.out.find("\nseed ") + 1));
}

// A failed run that sizes the others is a failure of the program, though its counted runs succeed:
// run's probe, and ab's run of one operation that estimates a pair's length for the budget.
TEST_F(AbSession, AFailedRunThatSizesTheOthersFailsTheProgram)
{
    const std::string results = "printf '2\\t: cycles - 1000; on semaphore - 100\\n'";
    // Only its first start, the probe, fails.
    const std::string starts = (directory / "probe.starts").string();
    write_side_program("base", "semlock",
                       "[ -e '" + starts + "' ] || { touch '" + starts +
                           "'; echo 'semlock: probe refused' >&2; exit 3; }\n" + results);
    const ProgramRun run = run_program({program_path("rtsuite"), "run", "semlock", "--repeat", "2", "--no-distribution",
                                        "--bin", (directory / "base").string()});
    EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
    const std::vector<std::string> lines = split_lines(run.out);
    ASSERT_GE(lines.size(), 4u) << run.out;
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(semlock +.* +FAILED probe run)"))) << lines[1];
    EXPECT_NE(run.out.find("\nsemlock probe run: exit status 3; standard error: semlock: probe refused\n"),
              std::string::npos)
        << run.out;

    add_side("base", {100});
    write_side_program("new", "semlock",
                       "[ \"$2\" = 1 ] && { echo 'semlock: one is too few' >&2; exit 3; }\n" + results);
    const std::string json = (directory / "ab.json").string();
    // Sized by time, as the estimate needs the probe.
    const ProgramRun session = run_program({program_path("rtsuite"), "ab", "semlock", "--base",
                                            "--no-distribution --bin " + (directory / "base").string(), "--new",
                                            "--no-distribution --bin " + (directory / "new").string(), "--json", json});
    EXPECT_EQ(session.exit_status, 1) << session.out << session.err;
    EXPECT_NE(session.out.find("FAILED on new"), std::string::npos) << session.out;
    EXPECT_NE(session.out.find("runs failed on the new side, the last with exit status 3 (run of 1 operation); "
                               "standard error: semlock: one is too few\n"),
              std::string::npos)
        << session.out;
    std::ifstream file(json);
    const nlohmann::json report = nlohmann::json::parse(file);
    EXPECT_EQ(report["all_succeeded"], false);
    EXPECT_EQ(report["programs"][1]["sizing_failure"],
              nlohmann::json::parse(R"({"run": "run of 1 operation", "failure": "exit status 3",
                                        "err": "semlock: one is too few"})"));
    EXPECT_EQ(run_program({program_path("rtsuite"), "compare", json}).exit_status, 1);
}

// Both sides of a program run at one length, as a figure can follow it: sized by time, at the
// longer of the two sides' lengths; and when a side's first run falls short of --min-time and
// sizes it again, the other side's first run is taken again at that length. Each side's stand-in
// logs its arguments and takes, on its first start (the probe), its own cycles an operation.
TEST_F(AbSession, BothSidesOfAProgramRunAtOneLength)
{
    const struct {
        const char* name;
        int base_probe, base_later, new_probe, new_later;
        bool new_resized, base_resized;
    } cases[] = {
        {"the new side's slower probe", 1000, 1000, 2000, 1000, false, false},
        {"the base side's slower probe", 4000, 1000, 1000, 1000, false, false},
        {"the new side's first run faster", 1000, 1000, 1000, 500, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* side : {"base", "new"}) {
            std::filesystem::remove(directory / side / "arguments");
            std::filesystem::remove(directory / side / "starts");
        }
        write_side_program("base", "semlock",
                           semlock_by_speed(directory / "base" / "arguments", directory / "base" / "starts",
                                            c.base_probe, c.base_later));
        write_side_program("new", "semlock",
                           semlock_by_speed(directory / "new" / "arguments", directory / "new" / "starts", c.new_probe,
                                            c.new_later));
        const std::string json = (directory / "ab.json").string();
        const ProgramRun run =
            run_program({program_path("rtsuite"), "ab", "semlock", "--base", "--bin " + (directory / "base").string(),
                         "--new", "--bin " + (directory / "new").string(), "--min-time", "0.01", "--pairs", "6",
                         "--json", json});
        ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
        std::ifstream file(json);
        const nlohmann::json report = nlohmann::json::parse(file);
        const std::uint64_t cycles_per_second = report["machine"]["cycles_per_second"];
        const auto sized = [&](int probe_cycles) {
            return ops_for_min_time(1000, 1000ULL * probe_cycles, 0.01, cycles_per_second, 2, physical_memory_bytes());
        };
        int ops = std::max(sized(c.base_probe), sized(c.new_probe));
        if (c.new_resized) {
            ops = ops_for_min_time(ops, static_cast<std::uint64_t>(ops) * c.new_later, 0.01, cycles_per_second, 2,
                                   physical_memory_bytes());
        }
        ASSERT_EQ(report["programs"].size(), 2u);
        for (const nlohmann::json& side : report["programs"]) {
            SCOPED_TRACE(side["side"].get<std::string>());
            EXPECT_EQ(side["ops_per_run"], ops);
            EXPECT_EQ(side["ops_chosen_by"], "min_time");
            EXPECT_EQ(side["resized_by"].is_null(), !(side["side"] == "new" ? c.new_resized : c.base_resized));
            ASSERT_EQ(side["runs"].size(), 6u);
            for (const nlohmann::json& counted : side["runs"]) {
                EXPECT_EQ(counted["command"][2], std::to_string(ops)) << counted["pair"];
            }
            EXPECT_EQ(side["runs"][0]["pair"], 1);
        }
        // The probe of each side is still its own.
        EXPECT_EQ(report["programs"][0]["probe"]["smallest_span_cycles"], 1000 * c.base_probe);
        EXPECT_EQ(report["programs"][1]["probe"]["smallest_span_cycles"], 1000 * c.new_probe);
    }
}

// A program whose p50 lies within ten counter steps is judged on its runs' trimmed average, the
// mean of its fastest 90 % of operations, and the row, the note under the table and the run file's
// verdict say so; one whose p50 lies far above keeps its p50. Each side's stand-in records, with
// -H, its case's 100 operations, and prints a result line of their whole average.
TEST_F(AbSession, AP50WithinAFewCounterStepsIsJudgedOnTheTrimmedAverage)
{
    using Operations = std::vector<std::pair<CycleCount, int>>; // each value with its count
    const struct {
        const char* name;
        Operations base;
        Operations new_side;
        int status;
        const char* row;
        const char* figure;
    } cases[] = {
        // 30 of 90 against 10 of 90 operations that ended within the counter's step.
        {"more operations a step long", {{1, 30}, {26, 70}}, {{1, 10}, {26, 90}}, 1,
         R"(semlock +trimmed avg cycles +10 +17\.7 +23\.2 +\+31\.4% +\+31\.4% to \+31\.4% +\+0\.0% +slower)",
         "trimmed avg cycles"},
        // Waits of a million cycles make the new side's whole average 3,800 times the base's, and
        // its p99 the waits'.
        {"waits on the new side", {{26, 100}}, {{26, 90}, {1'000'000, 10}}, 0,
         R"(semlock +trimmed avg cycles +10 +26\.0 +26\.0 +\+0\.0% +\+0\.0% to \+0\.0% +\+3846053\.8% +same)",
         "trimmed avg cycles"},
        {"a p50 far above it", {{1'000'000, 100}}, {{1'000'000, 100}}, 0,
         R"(semlock +p50 cycles +10 +1000000\.0 +1000000\.0 +\+0\.0% +\+0\.0% to \+0\.0% +\+0\.0% +same)",
         "p50 cycles"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forget_runs();
        for (const auto& [side, operations] : {std::pair{"base", c.base}, std::pair{"new", c.new_side}}) {
            std::vector<CycleCount> values;
            for (const auto& [value, count] : operations) {
                values.insert(values.end(), count, value);
            }
            const std::uint64_t sum = std::accumulate(values.begin(), values.end(), std::uint64_t{0});
            write_side_program(side, "semlock",
                               "printf '2\\t: cycles - " + std::to_string(sum) + "; on semaphore - " +
                                   std::to_string(sum / values.size()) +
                                   "\\n'\n"
                                   "case \" $* \" in *' -H '*) cat <<'EOF'\n" +
                                   distribution_lines("2", distribution_of(values)) + "EOF\nesac");
        }
        const std::string json = (directory / "ab.json").string();
        const ProgramRun run =
            run_program({program_path("rtsuite"), "ab", "semlock", "--base", "--bin " + (directory / "base").string(),
                         "--new", "--bin " + (directory / "new").string(), "--ops", "100", "--json", json});
        EXPECT_EQ(run.exit_status, c.status) << run.out << run.err;
        const std::vector<std::string> lines = split_lines(run.out);
        ASSERT_GE(lines.size(), 4u) << run.out;
        EXPECT_TRUE(std::regex_match(lines[1], std::regex(c.row))) << lines[1];
        const bool noted = c.figure == std::string("trimmed avg cycles");
        const std::regex note(R"(semlock: p50 within 10 counter steps \([0-9]+\.[0-9]\), so judged on trimmed avg )"
                              R"(cycles, each run's mean over its fastest 90 % of operations)");
        EXPECT_EQ(std::regex_match(lines[3], note), noted) << lines[3];
        std::ifstream file(json);
        const nlohmann::json report = nlohmann::json::parse(file);
        const nlohmann::json& verdict = report["comparison"][0];
        EXPECT_EQ(verdict["figure"], c.figure);
        const double step = report["machine"]["counter_step_cycles"];
        if (noted) {
            EXPECT_NEAR(verdict["p50_counter_steps"].get<double>(), 26 / step, 1e-9);
        } else {
            EXPECT_TRUE(verdict["p50_counter_steps"].is_null());
        }
    }
}

// A spent budget ends a program's pairs at once, its look taken then: both runs of a pair count,
// so runs of 0.3 s spend 1.5 s in the third pair (in the fifth if one run a pair counted).
TEST_F(AbSession, ASpentBudgetEndsTheProgramsPairsAtThatLook)
{
    add_side("base", {100}, "semlock", 0.3);
    add_side("new", {100}, "semlock", 0.3);
    const ProgramRun run = ab({"--budget", "1.5"});
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    const std::vector<std::string> lines = split_lines(run.out);
    ASSERT_GE(lines.size(), 4u) << run.out;
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(semlock +avg cycles +3 +100\.0 .* inconclusive)")))
        << lines[1];
    EXPECT_EQ(order().size(), 6u);
    EXPECT_EQ(lines[3], "semlock: inconclusive after 3 pairs; an interval at this confidence needs at least 8 pairs");
}

// ab refuses what cannot decide, status 2 and the reason: a --pairs too few to bound an interval
// before any run (as it refuses a --json it cannot write), and a budget that by the probes cannot hold the fewest pairs that bound one (eight
// at the looks' 98.75 %) right after the probe runs (each side's sizing probe and a run of one
// operation), before any pair. Runs of 0.2 s make pairs of 0.4 s: 3.2 s for eight. An operation
// of a million cycles keeps the runs at the probe's 1000 operations.
TEST_F(AbSession, RefusesSettingsThatCannotDecide)
{
    for (const char* side : {"base", "new"}) {
        write_side_program(side, "semlock",
                           "echo " + std::string(side) + " >> '" + (directory / "order").string() +
                               "'\nsleep 0.2\nprintf '2\\t: cycles - %s; on semaphore - 1000000\\n' $(($2 * 1000000))");
    }
    const struct {
        std::vector<std::string> settings;
        std::string error;
        size_t starts; // of the stand-ins before the refusal
    } cases[] = {
        {{"--ops", "10", "--pairs", "5"}, "rtsuite ab: --pairs 5: an interval at 95 % needs at least 6 pairs\n", 0},
        {{"--ops", "10", "--json", "/nonexistent/ab.json"},
         "rtsuite ab: cannot write /nonexistent/ab.json: No such file or directory\n",
         0},
        {{"--budget", "2"},
         "rtsuite ab: --budget 2: 8 pairs of semlock, the fewest that bound its interval, take about 3.",
         4},
    };
    for (const auto& c : cases) {
        forget_runs();
        std::vector<std::string> command = {
            program_path("rtsuite"),      "ab", "semlock", "--base", "", "--new", "", "--bin",
            (directory / "base").string()};
        command.insert(command.end(), c.settings.begin(), c.settings.end());
        const ProgramRun run = run_program(command);
        EXPECT_EQ(run.exit_status, 2) << run.out << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with(c.error)) << run.err;
        EXPECT_EQ(order().size(), c.starts);
    }
}

// Every kind of run file that a command writes is read back by compare and export, and export's
// JSON is the file again: run's with a failed program, ab's with a bounded interval, with an
// unbounded one of a program that failed once, and with a program whose runs all failed.
TEST_F(AbSession, EveryRunFileACommandWritesIsReadBack)
{
    add_side("base", {100});
    add_side("new", {95, 100, 102, 105, 110});
    add_side("base", {100}, "mutexlock");
    add_side("new", {100}, "mutexlock");
    add_side("base", {100}, "semnamed");
    write_side_program("new", "semnamed", "echo 'semaphore open: Permission denied' >&2\nexit 1");
    // mutexlock's first new run fails, so five pairs of six count: too few to bound the interval.
    const std::string mutexlock = (directory / "new" / "mutexlock").string();
    std::filesystem::rename(mutexlock, mutexlock + ".counted");
    write_side_program("new", "mutexlock",
                       "if [ ! -e '" + mutexlock + ".failed' ]; then touch '" + mutexlock +
                           ".failed'; exit 3; fi\nexec '" + mutexlock + ".counted'");
    const struct {
        const char* name;
        std::vector<std::string> command;  // writes the file given after it
        std::vector<std::string> programs; // ab's; none for run
        bool failed;
    } kinds[] = {
        {"run with a failed program",
         {program_path("rtsuite"), "run", "--bin", (directory / "new").string(), "--ops", "10", "--repeat", "2",
          "--no-distribution", "semlock", "semnamed", "--json"},
         {},
         true},
        {"ab, a bounded interval", {"--pairs", "10", "--json"}, {"semlock"}, false},
        {"ab, an unbounded interval of a run that failed", {"--pairs", "6", "--json"}, {"semlock", "mutexlock"}, true},
        {"ab, a program whose runs all failed", {"--pairs", "6", "--json"}, {"semlock", "semnamed"}, true},
    };
    for (const auto& kind : kinds) {
        forget_runs();
        std::filesystem::remove(mutexlock + ".failed");
        const std::string written = (directory / "written.json").string();
        std::vector<std::string> arguments = kind.command;
        arguments.push_back(written);
        const ProgramRun writer = kind.programs.empty() ? run_program(arguments) : ab(arguments, kind.programs);
        ASSERT_TRUE(std::filesystem::exists(written)) << kind.name << ": " << writer.err;
        const ProgramRun exported = run_program({program_path("rtsuite"), "export", "--format", "json", written});
        EXPECT_EQ(exported.exit_status, 0) << kind.name << ": " << exported.err;
        EXPECT_EQ(exported.out, read_text_file(written)) << kind.name;
        const bool session = !kind.programs.empty();
        if (std::string(kind.name).find("unbounded") != std::string::npos) {
            EXPECT_NE(exported.out.find(R"("high": "inf")"), std::string::npos) << exported.out;
        }
        const std::vector<std::string> compare =
            session ? std::vector<std::string>{program_path("rtsuite"), "compare", written}
                    : std::vector<std::string>{program_path("rtsuite"), "compare", written, written};
        const ProgramRun compared = run_program(compare);
        EXPECT_NE(compared.exit_status, 2) << kind.name << ": " << compared.err;
        EXPECT_EQ(compared.err, "") << kind.name;
        if (session) {
            EXPECT_EQ(compared.exit_status, writer.exit_status) << kind.name;
            EXPECT_EQ(compared.out, writer.out.substr(0, writer.out.find("\nseed ") + 1)) << kind.name;
        }
        const ProgramRun table = run_program({program_path("rtsuite"), "export", "--format", "table", written});
        EXPECT_EQ(table.exit_status, 0) << kind.name << ": " << table.err;
        EXPECT_EQ(table.out.find("FAILED") != std::string::npos, kind.failed) << kind.name << ": " << table.out;
    }
}

// A side's options are run's, split as a shell splits words but with nothing expanded, and checked
// as run checks them, before any run; an option of ab's own, or one of run's that ab does not take,
// is refused with the reason, and so is a quote left open; the refusal names the side.
TEST_F(AbSession, RefusesASidesOptionsBeforeAnyRun)
{
    add_side("base", {100});
    add_side("new", {100});
    const struct {
        std::string side;
        const char* options;
        const char* error;
    } cases[] = {
        {"new", "--bogus", "unknown option --bogus\n"},
        {"new", "--opz 10", "unknown option --opz; did you mean --ops?\n"},
        {"new", "semlock", "PROGRAM: programs are named outside the quotes\n"},
        {"new", "--ops 10 semlock", "PROGRAM: programs are named outside the quotes\n"},
        {"new", "--repeat 3", "--repeat: not a side's option: ab takes its runs in pairs\n"},
        {"new", "--order sequential", "--order: not a side's option: ab takes its runs in pairs\n"},
        {"new", "--svg x.svg", "--svg: not a side's option: ab writes only --json\n"},
        {"new", "--pairs 3", "--pairs: an option of ab itself, outside the quotes\n"},
        {"new", "--json x.json", "--json: an option of ab itself, outside the quotes\n"},
        {"new", "--seed 1", "--seed: an option of ab itself, outside the quotes\n"},
        {"new", "--label b", "--label: an option of ab itself, outside the quotes\n"},
        {"new", "--ops x", "--ops: x is not a whole number from 1 to 2147483647\n"},
        {"new", "--priority 0", "--priority 0: priority 0 is outside SCHED_FIFO's range 1 to 99\n"},
        {"new", "--bin $(touch x)", "--bin: Directory does not exist: $(touch\n"},
        {"new", "--placement 'sa me'", "--placement: sa me not in {same,spread,free}\n"},
        {"new", "--placement \"sa\\\" me\"", "--placement: sa\" me not in {same,spread,free}\n"},
        {"new", "--bin '/tmp", "the ' at character 7 is never closed\n"},
        {"new", "--placement \"same", "the \" at character 13 is never closed\n"},
        {"new", "--bin /tmp\\", "the \\ at character 11 ends the text\n"},
        {"base", "--bogus", "unknown option --bogus\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun run =
            run_program({program_path("rtsuite"), "ab", "semlock", "--base", c.side == "base" ? c.options : "", "--new",
                         c.side == "new" ? c.options : "", "--bin", (directory / "base").string()});
        EXPECT_EQ(run.exit_status, 2) << c.options << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.options;
        EXPECT_EQ(run.err, "rtsuite ab: --" + c.side + " \"" + std::string(c.options) + "\": " + c.error) << c.options;
        EXPECT_FALSE(std::filesystem::exists(directory / "order")) << c.options;
    }
}

// One side may be traced, not both; the traced side then needs root, which an unprivileged ab (as
// nobody when the test has root) says before any run.
TEST_F(AbSession, TracesOneSideOnlyAndThatNeedsRoot)
{
    add_side("base", {100});
    add_side("new", {100});
    std::filesystem::permissions(directory, std::filesystem::perms::all);
    const struct {
        const char* base;
        const char* candidate;
        const char* error;
    } cases[] = {
        {"", "--explain=3", "explain: tracing needs root\n"},
        {"--explain=3", "", "explain: tracing needs root\n"},
        {"--explain=3", "--explain=3", "--explain on both sides: give it to the side to be traced\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> command = {
            program_path("rtsuite"),      "ab", "semlock", "--base", c.base, "--new", c.candidate, "--bin",
            (directory / "base").string()};
        if (geteuid() == 0) {
            command.insert(command.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        }
        const ProgramRun run = run_program(command);
        EXPECT_EQ(run.exit_status, 2) << c.base << " | " << c.candidate << ": " << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string("rtsuite ab: ") + c.error) << c.base << " | " << c.candidate;
        EXPECT_FALSE(std::filesystem::exists(directory / "order")) << c.base << " | " << c.candidate;
    }
}

// A stop signal ends ab as it ends run: the running program, then rtsuite by it, with no report.
TEST_F(AbSession, AStopSignalEndsIt)
{
    add_side("base", {100});
    const std::filesystem::path path = directory / "new" / "semlock";
    std::ofstream(path) << "#!/bin/sh\nkill -TERM $PPID; exec sleep 30\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    const std::string json = (directory / "ab.json").string();
    const ProgramRun run = ab({"--json", json});
    EXPECT_EQ(run.end_signal, SIGTERM) << run.exit_status << run.out << run.err;
    EXPECT_EQ(run.out, "interrupted: 0 of 1 programs finished\n");
    EXPECT_FALSE(std::filesystem::exists(json));
}

// Ctrl-C sent to ab among a program's pairs: the table holds the programs whose pairs had ended and
// says it was interrupted; the one stopped among its pairs is left out, and ab ends by the signal
// with no run file.
TEST_F(AbSession, AStopSignalPrintsTheProgramsWhosePairsHadEnded)
{
    const std::filesystem::path stopping = directory / "stopping";
    add_side("base", {100});
    add_side("new", {100});
    add_side("base", {100}, "mutexlock");
    write_side_program("new", "mutexlock", "touch '" + stopping.string() + "'; exec sleep 30");
    const std::string json = (directory / "ab.json").string();
    std::vector<std::string> command = {program_path("rtsuite"),
                                        "ab",
                                        "semlock",
                                        "mutexlock",
                                        "--base",
                                        "--bin " + (directory / "base").string(),
                                        "--new",
                                        "--bin " + (directory / "new").string(),
                                        "--ops",
                                        "10",
                                        "--no-distribution",
                                        "--pairs",
                                        "6",
                                        "--json",
                                        json};
    StartedProgram rtsuite(command, stop_signals_default());
    ASSERT_TRUE(appears(stopping, 30s)) << "mutexlock's new side did not start";
    ASSERT_EQ(kill(rtsuite.pid(), SIGINT), 0);
    const ProgramRun run = rtsuite.wait(30s);
    EXPECT_EQ(run.end_signal, SIGINT) << run.exit_status << run.err;
    const std::vector<std::string> lines = split_lines(run.out);
    ASSERT_GE(lines.size(), 3u) << run.out;
    EXPECT_TRUE(lines[0].starts_with("program ")) << run.out;
    EXPECT_TRUE(lines[1].starts_with("semlock ")) << run.out;
    EXPECT_FALSE(lines[2].starts_with("mutexlock ")) << run.out;
    EXPECT_EQ(lines.back(), "interrupted: 1 of 2 programs finished");
    EXPECT_FALSE(std::filesystem::exists(json));
}

// On a terminal, ab's progress shows each pair: without a budget the runs of all and an estimate of
// the time left, with one the runs done and the most time the budgets leave.
TEST_F(AbSession, ProgressShowsThePlaceTheRunsDoneAndTheTimeLeft)
{
    const TerminalStandardError terminal;
    if (!terminal.opened()) {
        GTEST_SKIP() << "no pseudo-terminal to be had: " << std::strerror(errno);
    }
    add_side("base", {100});
    add_side("new", {100});
    struct {
        std::vector<std::string> extra;
        std::vector<std::string> lines;
    } cases[] = {
        {{"--pairs", "6"},
         {"[1/1] semlock pair 1 of at most 6, 0 of 12 runs done",
          "[1/1] semlock pair 2 of at most 6, 2 of 12 runs done, about N s left",
          "[1/1] semlock pair 3 of at most 6, 4 of 12 runs done, about N s left",
          "[1/1] semlock pair 4 of at most 6, 6 of 12 runs done, about N s left",
          "[1/1] semlock pair 5 of at most 6, 8 of 12 runs done, about N s left",
          "[1/1] semlock pair 6 of at most 6, 10 of 12 runs done, about N s left"}},
        // Both sides alike settle at the first look, after 10 pairs.
        {{"--budget", "30"}, {}},
    };
    for (int pair = 1; pair <= 10; ++pair) {
        cases[1].lines.push_back("[1/1] semlock pair " + std::to_string(pair) + " of at most 80, " +
                                 std::to_string(2 * (pair - 1)) + " runs done, up to N s left");
    }
    for (const auto& c : cases) {
        std::vector<std::string> command = {program_path("rtsuite"),
                                            "ab",
                                            "semlock",
                                            "--base",
                                            "--bin " + (directory / "base").string(),
                                            "--new",
                                            "--bin " + (directory / "new").string(),
                                            "--ops",
                                            "10",
                                            "--no-distribution"};
        command.insert(command.end(), c.extra.begin(), c.extra.end());
        const ProgramRun run = run_program(command, terminal.setup());
        EXPECT_EQ(run.exit_status, 0) << run.out;
        EXPECT_EQ(progress_lines(terminal.written()), c.lines) << c.extra.front();
    }
}

} // namespace
