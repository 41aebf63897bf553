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

} // namespace
