// The trace session over a plain directory laid out like tracefs, which any user may run: the files
// its set-up and a recording write and read, its instance removed by its end, by each failure after
// the instance was made and by remove_trace_instance_now(), a second session refused, the
// leftovers of ended processes only, and, on the kernel's tracefs, the refusal without root. The kernel's side of it is in
// tests/device/trace_session_test.cc.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "file_tree.h"
#include "processor_placement.h"
#include "program_run.h"
#include "trace_session.h"

namespace {

// Events of two groups.
const std::vector<std::string> events = {"sched:sched_switch", "irq:irq_handler_entry"};

// Beside instances/: what tracefs puts in each instance it makes, copied into each one made.
constexpr const char* instance_template = "instance-template";

// The processor recorded: this thread must be able to run there to write the marker.
int recorded_cpu()
{
    const std::vector<int> allowed = allowed_processors();
    return allowed.empty() ? 0 : allowed.front();
}

std::string per_cpu(int cpu)
{
    return "per_cpu/cpu" + std::to_string(cpu);
}

// tracefs's mkdir under instances/: the directory with its files, or nothing.
int make_instance_like_tracefs(const char* path, mode_t mode)
{
    if (mkdir(path, mode) != 0) {
        return -1;
    }
    const std::filesystem::path instance = path;
    std::error_code error;
    std::filesystem::copy(instance.parent_path().parent_path() / instance_template, instance,
                          std::filesystem::copy_options::recursive, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove_all(instance, ignored);
        errno = error.value();
        return -1;
    }
    return 0;
}

// tracefs's rmdir of an instance: the directory with its files.
int remove_instance_like_tracefs(const char* path)
{
    std::error_code error;
    if (std::filesystem::remove_all(path, error) == 0 && !error) {
        errno = ENOENT;
        return -1;
    }
    if (error) {
        errno = error.value();
        return -1;
    }
    return 0;
}

// A temporary directory that stands for tracefs: the clock and the events the session checks,
// instances/, and the template of an instance with per_cpu/ for the recorded processor and the
// one after it.
class StandInTracefs {
public:
    StandInTracefs() : path_(tree_.root())
    {
        path_.pop_back();
        const std::string clocks = "[local] global counter uptime perf mono mono_raw boot x86-tsc\n";
        tree_.write("trace_clock", clocks);
        std::filesystem::create_directory(path_ + "/instances");
        const std::string instance = std::string(instance_template) + "/";
        for (const std::string file : {"tracing_on", "trace_clock", "options/record-tgid", "options/markers",
                                       "tracing_cpumask", "trace", "trace_marker"}) {
            tree_.write(instance + file, file == "trace_clock" ? clocks : "");
        }
        for (const std::string& event : events) {
            const std::string enable =
                "events/" + event.substr(0, event.find(':')) + "/" + event.substr(event.find(':') + 1) + "/enable";
            tree_.write(enable, "0\n");
            tree_.write(instance + enable, "0\n");
        }
        for (const int cpu : {recorded_cpu(), recorded_cpu() + 1}) {
            tree_.write(instance + per_cpu(cpu) + "/buffer_size_kb", "7\n");
            tree_.write(instance + per_cpu(cpu) + "/stats", "entries: 0\noverrun: 0\ncommit overrun: 0\n");
        }
    }

    // The session's root over this directory.
    TraceRoot root() const { return {path_, make_instance_like_tracefs, remove_instance_like_tracefs}; }

    const std::string& path() const { return path_; }
    // A path under this directory, relative to it.
    std::string relative(const std::string& path) const { return path.substr(path_.size() + 1); }

    // Write text to the relative path, or remove what is there.
    void write(const std::string& relative_path, const std::string& text) const { tree_.write(relative_path, text); }
    void remove(const std::string& relative_path) const { std::filesystem::remove_all(path_ + "/" + relative_path); }

    // A leftover instance of that name, laid out as tracefs makes one.
    void make_leftover(const std::string& name) const
    {
        ASSERT_EQ(make_instance_like_tracefs((path_ + "/instances/" + name).c_str(), 0700), 0) << name;
    }

    // The names under instances/, sorted.
    std::vector<std::string> instance_names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_ + "/instances")) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // text with this directory written ROOT and this process's instance names INSTANCE.
    std::string normalised(const std::string& text) const
    {
        const std::regex instance("rtsuite-" + std::to_string(getpid()) + "-[0-9a-f]{8}");
        std::string replaced = std::regex_replace(text, instance, "INSTANCE");
        for (size_t at = replaced.find(path_); at != std::string::npos; at = replaced.find(path_, at)) {
            replaced.replace(at, path_.size(), "ROOT");
        }
        return replaced;
    }

private:
    FileTree tree_;
    std::string path_;
};

// The name of the session's instance under instances/.
std::string instance_name(const TraceSession& session)
{
    return session.path().substr(session.path().rfind('/') + 1);
}

std::string text_of(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(TraceSessionOverAStandIn, SetsUpItsInstanceRecordsAndIsRemovedAtItsEnd)
{
    const StandInTracefs stand_in;
    const int cpu = recorded_cpu();
    {
        TraceSession session(events, stand_in.root());
        const std::string instance = session.path();
        EXPECT_EQ(stand_in.normalised(instance), "ROOT/instances/INSTANCE");
        ASSERT_EQ(stand_in.instance_names().size(), 1u);
        const auto file = [&](const std::string& name) { return text_of(instance + "/" + name); };
        EXPECT_EQ(file("tracing_on"), "0");
        EXPECT_EQ(file("trace_clock"), "x86-tsc");
        EXPECT_EQ(file("options/record-tgid"), "1");
        EXPECT_EQ(file("options/markers"), "1");
        EXPECT_EQ(file("events/sched/sched_switch/enable"), "1");
        EXPECT_EQ(file("events/irq/irq_handler_entry/enable"), "1");

        // The recorded processor gets the buffer asked for, the other the least there is.
        stand_in.write(stand_in.relative(instance) + "/trace", "an earlier recording\n");
        session.start({cpu}, 2048, "rtsuite test: start");
        EXPECT_EQ(file(per_cpu(cpu) + "/buffer_size_kb"), "2048");
        EXPECT_EQ(file(per_cpu(cpu + 1) + "/buffer_size_kb"), "4");
        // Words of 32 processors, highest first: the processor's bit, then a zero word for each 32 below it.
        char word[16];
        std::snprintf(word, sizeof word, "%08x", 1u << (cpu % 32));
        std::string mask = word;
        for (int below = 0; below < cpu / 32; ++below) {
            mask += ",00000000";
        }
        EXPECT_EQ(file("tracing_cpumask"), mask);
        EXPECT_EQ(file("trace"), "");
        EXPECT_EQ(file("tracing_on"), "1");
        EXPECT_EQ(file("trace_marker"), "rtsuite test: start");
        session.write_marker("rtsuite test: between");
        EXPECT_EQ(file("trace_marker"), "rtsuite test: between");

        // What the kernel recorded meanwhile.
        const std::string trace = "# tracer: nop\n          <idle>-0       (-------) [002] d.h1. 100: "
                                  "reschedule_entry: vector=253\n";
        const std::string relative = stand_in.relative(instance) + "/";
        stand_in.write(relative + "trace", trace);
        stand_in.write(relative + per_cpu(cpu) + "/stats", "entries: 1\noverrun: 7\ncommit overrun: 2\n");
        const TraceRecording recording = session.stop();
        EXPECT_EQ(file("tracing_on"), "0");
        EXPECT_EQ(recording.cpus, std::vector<int>{cpu});
        EXPECT_EQ(recording.text, trace);
        EXPECT_EQ(recording.overruns, (std::map<int, std::uint64_t>{{cpu, 7}}));
        EXPECT_LE(recording.began, recording.ended);
    }
    EXPECT_TRUE(stand_in.instance_names().empty());
}

// Each failure of the set-up says which step failed, and leaves nothing: no instance, and no
// session this process would still count as its own.
TEST(TraceSessionOverAStandIn, AFailedSetUpLeavesNothing)
{
    const struct {
        const char* what;
        void (*spoil)(const StandInTracefs&);
        const char* failure;
    } cases[] = {
        {"a clock other than the counter",
         [](const StandInTracefs& s) { s.write("trace_clock", "[local] global counter\n"); },
         "this kernel's tracing has no x86-tsc clock, so its timestamps are not the programs' counter"},
        {"an event the kernel lacks", [](const StandInTracefs& s) { s.remove("events/irq/irq_handler_entry"); },
         "this kernel has no trace event irq:irq_handler_entry"},
        {"no instances", [](const StandInTracefs& s) { s.remove("instances"); },
         "cannot list ROOT/instances: No such file or directory"},
        {"an instance that cannot be made", [](const StandInTracefs& s) { s.remove("instance-template"); },
         "cannot make the trace instance ROOT/instances/INSTANCE: No such file or directory"},
        // After the instance was made.
        {"its tracing_on", [](const StandInTracefs& s) { s.remove("instance-template/tracing_on"); },
         "cannot write 0 to ROOT/instances/INSTANCE/tracing_on: No such file or directory"},
        {"its clock", [](const StandInTracefs& s) { s.remove("instance-template/trace_clock"); },
         "cannot write x86-tsc to ROOT/instances/INSTANCE/trace_clock: No such file or directory"},
        {"its record-tgid option", [](const StandInTracefs& s) { s.remove("instance-template/options/record-tgid"); },
         "cannot write 1 to ROOT/instances/INSTANCE/options/record-tgid: No such file or directory"},
        {"its markers option", [](const StandInTracefs& s) { s.remove("instance-template/options/markers"); },
         "cannot write 1 to ROOT/instances/INSTANCE/options/markers: No such file or directory"},
        {"its last event",
         [](const StandInTracefs& s) { s.remove("instance-template/events/irq/irq_handler_entry/enable"); },
         "cannot write 1 to ROOT/instances/INSTANCE/events/irq/irq_handler_entry/enable: No such file or directory"},
    };
    for (const auto& c : cases) {
        const StandInTracefs stand_in;
        c.spoil(stand_in);
        try {
            TraceSession session(events, stand_in.root());
            ADD_FAILURE() << c.what << ": set up";
        } catch (const TraceError& error) {
            EXPECT_EQ(stand_in.normalised(error.what()), c.failure) << c.what;
        }
        if (std::filesystem::exists(stand_in.path() + "/instances")) {
            EXPECT_TRUE(stand_in.instance_names().empty()) << c.what;
        }
        const StandInTracefs whole;
        EXPECT_NO_THROW(TraceSession(events, whole.root())) << c.what;
    }
}

// A recording that fails throws with the step; the session's end, as the failure leaves its scope,
// removes the instance.
TEST(TraceSessionOverAStandIn, AFailedRecordingLeavesNothingOnceItsSessionEnds)
{
    const int cpu = recorded_cpu();
    const std::string other = std::to_string(cpu + 1);
    const struct {
        std::string missing; // removed from the instance before the recording
        std::vector<int> cpus;
        std::string failure;
    } cases[] = {
        {"", {}, "a recording needs at least one processor"},
        {"tracing_on", {cpu}, "cannot write 0 to ROOT/instances/INSTANCE/tracing_on: No such file or directory"},
        {"per_cpu", {cpu}, "cannot list ROOT/instances/INSTANCE/per_cpu: No such file or directory"},
        {per_cpu(cpu + 1) + "/buffer_size_kb",
         {cpu},
         "cannot write 4 to ROOT/instances/INSTANCE/per_cpu/cpu" + other +
             "/buffer_size_kb: No such file or directory"},
        {"trace", {cpu}, "cannot write  to ROOT/instances/INSTANCE/trace: No such file or directory"},
        {"trace_marker",
         {cpu},
         "cannot write rtsuite test: start to ROOT/instances/INSTANCE/trace_marker: No such file or directory"},
        // A processor past any this machine has.
        {"", {1023}, "cannot move to processor 1023 to write the marker: Invalid argument"},
        {per_cpu(cpu) + "/stats",
         {cpu},
         "cannot read ROOT/instances/INSTANCE/per_cpu/cpu" + std::to_string(cpu) + "/stats: No such file or directory"},
    };
    for (const auto& c : cases) {
        const StandInTracefs stand_in;
        try {
            TraceSession session(events, stand_in.root());
            if (!c.missing.empty()) {
                stand_in.remove(stand_in.relative(session.path()) + "/" + c.missing);
            }
            session.start(c.cpus, 2048, "rtsuite test: start");
            session.stop();
            ADD_FAILURE() << c.failure << ": recorded";
        } catch (const TraceError& error) {
            EXPECT_EQ(stand_in.normalised(error.what()), c.failure);
        }
        EXPECT_TRUE(stand_in.instance_names().empty()) << c.failure;
    }
}

TEST(TraceSessionOverAStandIn, RemoveNowTakesTheInstanceAtOnce)
{
    const StandInTracefs stand_in;
    TraceSession session(events, stand_in.root());
    remove_trace_instance_now();
    EXPECT_TRUE(stand_in.instance_names().empty());
}

// A second session of the process is refused before it touches anything: the first keeps its
// instance until it ends.
TEST(TraceSessionOverAStandIn, ASecondSessionIsRefusedAndTheFirstKeepsItsInstance)
{
    const StandInTracefs stand_in;
    {
        TraceSession first(events, stand_in.root());
        try {
            TraceSession second(events, stand_in.root());
            ADD_FAILURE() << "a second session was set up";
        } catch (const TraceError& error) {
            EXPECT_STREQ(error.what(), "this process already has a trace session");
        }
        EXPECT_EQ(stand_in.instance_names(), std::vector<std::string>{instance_name(first)});
    }
    EXPECT_TRUE(stand_in.instance_names().empty());
}

// An instance is a leftover, removed at set-up, only where its name is a session's and its
// process has ended; another tool's, and one whose process lives, are kept, beside and after the
// new session.
TEST(TraceSessionOverAStandIn, RemovesTheLeftoversOfEndedProcessesOnly)
{
    StartedProgram living({"/bin/sleep", "600"});
    StartedProgram ended({"/bin/true"});
    const std::string dead = std::to_string(ended.pid());
    ended.stop();
    const std::string alive = std::to_string(living.pid());
    const struct {
        std::string name;
        bool kept;
    } cases[] = {
        {"rtsuite-" + dead + "-0000beef", false},
        {"rtsuite-" + alive + "-0000beef", true},
        // init lives, and is not this test's to signal where it runs without root.
        {"rtsuite-1-0000beef", true},
        {"rtsuite-" + dead, true},
        {"rtsuite-x" + dead + "-0000beef", true},
        {"other-tool", true},
    };
    const StandInTracefs stand_in;
    std::vector<std::string> kept;
    for (const auto& c : cases) {
        stand_in.make_leftover(c.name);
        if (c.kept) {
            kept.push_back(c.name);
        }
    }
    std::sort(kept.begin(), kept.end());
    {
        TraceSession session(events, stand_in.root());
        std::vector<std::string> with_own = kept;
        with_own.push_back(instance_name(session));
        std::sort(with_own.begin(), with_own.end());
        EXPECT_EQ(stand_in.instance_names(), with_own);
    }
    EXPECT_EQ(stand_in.instance_names(), kept);
}

// On the kernel's tracefs, the default, a process without root is refused before anything is
// touched; only a stand-in goes without.
TEST(TraceSessionOverAStandIn, TheKernelsTracefsNeedsRoot)
{
    const ProgramRun unprivileged = run_in_child([] {
        if (geteuid() == 0 && setresuid(65534, 65534, 65534) != 0) {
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

} // namespace
