// The trace session on this machine's kernel: a real recording of a small program of the test's own
// on one processor, its marker between two counter readings, the refusals, and an instance that is
// gone after the session, after a signal handler's removal, and after its process was killed (at
// the next session's start). Needs root and tracefs; tracefs is left mounted or not as it was.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cycle_counter.h"
#include "operation_causes.h"
#include "processor_placement.h"
#include "program_run.h"
#include "trace_activity.h"
#include "trace_session.h"
#include "trace_text.h"
#include "tracefs.h"

namespace {

constexpr int child_sleeps = 5;

bool exists(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

class TraceSessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0) {
            GTEST_SKIP() << "tracing needs root";
        }
        if (!kernel_has_tracefs()) {
            GTEST_SKIP() << "this kernel has no tracefs";
        }
        mounted_before_ = is_tracefs(tracefs_path);
    }

    // Nothing of a session is left, and tracefs is mounted or not as before.
    void TearDown() override
    {
        if (geteuid() != 0 || !kernel_has_tracefs()) {
            return;
        }
        const std::string own_prefix = "rtsuite-" + std::to_string(getpid()) + "-";
        if (is_tracefs(tracefs_path)) {
            for (const auto& entry : std::filesystem::directory_iterator(std::string(tracefs_path) + "/instances")) {
                EXPECT_FALSE(entry.path().filename().string().starts_with(own_prefix)) << entry.path();
            }
        }
        EXPECT_EQ(is_tracefs(tracefs_path), mounted_before_);
    }

    bool mounted_before_ = false;
};

// The last processor this test may use, for the recording.
int recording_cpu()
{
    const std::vector<int> allowed = allowed_processors();
    return allowed.empty() ? 0 : allowed.back();
}

TEST_F(TraceSessionTest, RecordsASmallProgramOnOneProcessor)
{
    const int cpu = recording_cpu();
    TraceRecording recording;
    ProgramRun sleeper;
    CycleCount before = 0;
    CycleCount after = 0;
    {
        TraceSession session;
        EXPECT_TRUE(exists(session.path())) << session.path();
        session.start({cpu}, 1024, "rtsuite test: start");
        // A marker written between two readings of the counter carries a timestamp between them.
        before = read_cycle_counter();
        session.write_marker("rtsuite test: between");
        after = read_cycle_counter();
        // The test's own program: bound to the processor, it sleeps a millisecond five times.
        sleeper = run_in_child([cpu] {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            if (sched_setaffinity(0, sizeof one, &one) != 0) {
                std::_Exit(3);
            }
            std::printf("%d\n", static_cast<int>(getpid()));
            std::fflush(stdout);
            for (int sleep = 0; sleep < child_sleeps; ++sleep) {
                const timespec millisecond{0, 1'000'000};
                nanosleep(&millisecond, nullptr);
            }
        });
        recording = session.stop();
    }
    ASSERT_EQ(sleeper.exit_status, 0);
    const int sleeper_pid = std::stoi(sleeper.out);

    const TraceText trace = parse_trace_text(recording.text);
    EXPECT_FALSE(trace.clock_mismatch.has_value()) << *trace.clock_mismatch;
    EXPECT_TRUE(trace.unreadable.empty()) << trace.unreadable.front();
    EXPECT_TRUE(trace.lost.empty());
    EXPECT_EQ(recording.overruns, (std::map<int, std::uint64_t>{{cpu, 0}}));
    const auto start = marker_timestamp(trace, "rtsuite test: start");
    ASSERT_TRUE(start.has_value()) << recording.text.substr(0, 2000);
    EXPECT_LE(recording.began, *start);
    const auto between = marker_timestamp(trace, "rtsuite test: between");
    ASSERT_TRUE(between.has_value());
    EXPECT_GT(*between, before);
    EXPECT_LT(*between, after);
    int switched_out = 0;
    for (const TraceEvent& event : trace.events) {
        EXPECT_EQ(event.cpu, cpu) << "an event of a processor outside the mask";
        if (event.kind == EventKind::task_switch && event.previous.pid == sleeper_pid && event.previous_state != 'R') {
            ++switched_out;
            EXPECT_GT(event.timestamp, *start);
        }
    }
    // Each sleep switches it out, and so does its end.
    EXPECT_GE(switched_out, child_sleeps);

    // The recording covers the marker's write on its processor: an operation from the reading
    // before it to the marker, when this thread ran there, is explained, its thread found.
    const TraceCoverage coverage = coverage_of(recording);
    EXPECT_EQ(coverage.cpus, (std::set<int>{cpu}));
    EXPECT_TRUE(coverage.overrun_cpus.empty());
    const Operation around_marker{std::nullopt, {getpid()}, before, *between + 1, cpu, {}};
    const std::vector<OperationExplanation> explanations =
        explain_operations(trace, trace_activity(trace), coverage, {around_marker});
    EXPECT_FALSE(explanations[0].unexplained.has_value()) << *explanations[0].unexplained;
    EXPECT_EQ(explanations[0].thread, static_cast<int>(gettid()));
}

TEST_F(TraceSessionTest, RefusesBeforeAnyRunWithTheReason)
{
    try {
        TraceSession session({"sched:sched_switch", "sched:no_such_event"});
        ADD_FAILURE() << "a session with an event the kernel lacks was set up";
    } catch (const TraceError& error) {
        EXPECT_STREQ(error.what(), "this kernel has no trace event sched:no_such_event");
    }
    const ProgramRun unprivileged = run_in_child([] {
        if (setresuid(65534, 65534, 65534) != 0) {
            std::_Exit(3);
        }
        try {
            TraceSession session;
        } catch (const TraceError& error) {
            std::printf("%s\n", error.what());
            std::fflush(stdout);
        }
    });
    EXPECT_EQ(unprivileged.exit_status, 0);
    EXPECT_EQ(unprivileged.out, "tracing needs root\n");
}

// The handler's removal takes the instance at once; the session's end then finds it gone.
TEST_F(TraceSessionTest, ASignalHandlerCanRemoveTheInstance)
{
    const ProgramRun run = run_in_child([] {
        TraceSession session;
        struct sigaction action {};
        action.sa_handler = [](int) { remove_trace_instance_now(); };
        sigaction(SIGTERM, &action, nullptr);
        raise(SIGTERM);
        std::printf("%d\n", exists(session.path()) ? 1 : 0);
        std::fflush(stdout);
    });
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, "0\n");
}

// A session killed where it stood leaves its instance (and its mount); the next session's set-up
// removes the instance, and that session's end unmounts what the dead one mounted.
TEST_F(TraceSessionTest, ALeftoverOfAKilledSessionIsRemovedAtTheNextStart)
{
    int report[2];
    ASSERT_EQ(pipe(report), 0) << std::strerror(errno);
    const pid_t child = fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
        close(report[0]);
        try {
            TraceSession session;
            const std::string line = session.path() + "\n";
            [[maybe_unused]] const ssize_t written = write(report[1], line.data(), line.size());
            pause();
        } catch (const TraceError&) {
        }
        std::_Exit(3);
    }
    close(report[1]);
    std::string path;
    char buffer[512];
    ssize_t length;
    while (!path.ends_with('\n') && (length = read(report[0], buffer, sizeof buffer)) > 0) {
        path.append(buffer, static_cast<size_t>(length));
    }
    close(report[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(path.ends_with('\n')) << "the child made no session";
    path.pop_back();
    EXPECT_TRUE(exists(path)) << path;
    {
        TraceSession next;
        EXPECT_FALSE(exists(path)) << path;
    }
}

} // namespace
