// The progress line's text and its estimate of the time left.
#include "progress_line.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressText, SaysThePlaceTheStepTheRunsDoneAndTheTimeLeft)
{
    const struct {
        Progress progress;
        const char* text;
    } cases[] = {
        {{4, 9, "sigpong", "run 4 of 5", 31, 45, TimeLeft{12.4, false}},
         "[4/9] sigpong run 4 of 5, 31 of 45 runs done, about 12 s left"},
        {{1, 8, "semlock", "probe run", 0, 40, std::nullopt}, "[1/8] semlock probe run, 0 of 40 runs done"},
        // An A/B session with a budget knows neither its runs nor more than its budgets' bound.
        {{2, 6, "semring", "pair 1 of at most 80", 0, std::nullopt, TimeLeft{300, true}},
         "[2/6] semring pair 1 of at most 80, 0 runs done, up to 5 min left"},
        {{1, 1, "semlock", "pair 1 of at most 80", 1, std::nullopt, TimeLeft{99.4, true}},
         "[1/1] semlock pair 1 of at most 80, 1 run done, up to 99 s left"},
        {{1, 1, "semlock", "run 2 of 2", 1, 2, TimeLeft{99.5, false}},
         "[1/1] semlock run 2 of 2, 1 of 2 runs done, about 2 min left"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(progress_text(c.progress), c.text);
    }
}

// Each program's runs left at the mean of its own, one without a run at the mean of all.
TEST(EstimatedSecondsLeft, TakesEachProgramsMeanElseTheMeanOfAll)
{
    const struct {
        const char* what;
        std::vector<ProgramRuns> programs;
        std::optional<double> seconds;
    } cases[] = {
        {"no run done yet", {{0, 0, 5}, {0, 0, 5}}, std::nullopt},
        {"nothing left", {{5, 10, 0}}, 0.0},
        {"each at its own mean", {{2, 1, 3}, {1, 4, 4}}, 3 * 0.5 + 4 * 4.0},
        {"one not started at the mean of all", {{2, 1, 3}, {1, 5, 4}, {0, 0, 5}}, 3 * 0.5 + 4 * 5.0 + 5 * 2.0},
        {"the closed programs count towards the mean", {{4, 8, 0}, {0, 0, 3}}, 3 * 2.0},
    };
    for (const auto& c : cases) {
        const std::optional<double> seconds = estimated_seconds_left(c.programs);
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value()) << c.what;
        if (seconds) {
            EXPECT_DOUBLE_EQ(*seconds, *c.seconds) << c.what;
        }
    }
}

TEST(ProgramRuns, CountsTheRunsInTheReportAndTheirSeconds)
{
    ProgramReport program;
    program.runs.resize(3);
    program.runs[0].elapsed_seconds = 0.25;
    program.runs[1].elapsed_seconds = 0.5;
    program.runs[2].elapsed_seconds = 1;
    const ProgramRuns runs = program_runs(program, 2);
    EXPECT_EQ(runs.done, 3);
    EXPECT_DOUBLE_EQ(runs.seconds_done, 1.75);
    EXPECT_EQ(runs.left, 2);
}

} // namespace
