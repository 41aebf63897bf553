// `rtsuite run --explain` asks for its trace session with the event set --explain-events names, and
// when the session cannot be had it says why and runs nothing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "run_command.h"
#include "value_names.h"

namespace {

struct RefusalCase {
    const char* events_option;
    const std::vector<std::string>& events;
    const char* reason;
};

TEST(ExplainRefusal, SaysWhyTheTraceCannotBeHadBeforeAnyRun)
{
    const RefusalCase cases[] = {
        {"default", default_trace_events(), "this kernel has no tracefs"},
        {"full", full_trace_events(), "tracing needs root"},
    };
    for (const RefusalCase& c : cases) {
        SuiteSettings settings;
        settings.programs = {find_benchmark_program("semlock")};
        // Were the refusal to come too late, the run would fail here rather than start a program.
        settings.run.program_directory = "/nonexistent";
        settings.run.explain = 3;
        settings.run.explain_events = *value_named<TraceEventSet>(c.events_option);
        std::vector<std::vector<std::string>> asked;
        const auto refuse = [&](const std::vector<std::string>& events) -> std::unique_ptr<TraceSession> {
            asked.push_back(events);
            throw TraceError(c.reason);
        };
        std::ostringstream out, err;
        EXPECT_EQ(run_suite_command(settings, out, err, refuse), 2) << c.events_option;
        EXPECT_EQ(asked, std::vector<std::vector<std::string>>{c.events}) << c.events_option;
        EXPECT_EQ(out.str(), "") << c.events_option;
        EXPECT_EQ(err.str(), std::string("rtsuite run: explain: ") + c.reason + "\n") << c.events_option;
    }
}

// The trace's x86-tsc clock is the time-stamp counter: with any other counter the programs read, no
// event could be placed among their readings, so --explain is refused before tracefs is touched.
TEST(ExplainRefusal, NeedsTheTimeStampCounterThatTheTraceClockCounts)
{
    const struct {
        CounterSource counter;
        const char* refusal;
    } cases[] = {
        {CounterSource::x86_tsc, ""},
        {CounterSource::arm_virtual_count, "it needs the x86-tsc trace clock, which counts the programs' counter on "
                                           "x86 alone; here they read arm-cntvct"},
        {CounterSource::monotonic_raw_clock, "it needs the x86-tsc trace clock, which counts the programs' counter on "
                                             "x86 alone; here they read clock-monotonic-raw"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trace_clock_refusal(c.counter), c.refusal) << counter_source_name(c.counter);
    }
}

} // namespace
