// The counter's step, taken from back-to-back readings, and the rule that calls a p50 within a few
// of those steps unresolved: tables of the differences a counter shows and of p50s about the step.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "counter_resolution.h"
#include "counter_step.h"

namespace {

TEST(CounterStep, IsTheMedianOfTheDifferencesAboveZero)
{
    const struct {
        const char* name;
        std::vector<CycleCount> differences;
        std::uint64_t step;
    } cases[] = {
        {"none", {}, 0},
        {"a counter that never moved", {0, 0, 0}, 0},
        // A KVM guest's scaled counter: mostly one step, a few readings 1 cycle apart, rarely two steps.
        {"a hypervisor's steps", {1, 26, 25, 26, 26, 52, 26}, 26},
        // Coarser than a reading: most pairs read the same value, the rest one step apart.
        {"a coarse counter", {0, 0, 0, 0, 0, 24, 25, 24}, 24},
        // Finer than a reading: every pair is apart by the reading's own cost, a preempted one by far more.
        {"a fine counter", {38, 36, 40, 38, 90000}, 38},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(counter_step_of(c.differences), c.step) << c.name;
    }
}

// Whatever this machine's counter is, two readings are apart by more than 0 now and then.
TEST(CounterStep, ThisMachinesCounterHasAStep)
{
    EXPECT_GT(measure_counter_step(), 0u);
}

TEST(CounterResolution, AP50WithinTenStepsIsUnresolved)
{
    const struct {
        const char* name;
        double p50;
        std::optional<std::uint64_t> step;
        std::optional<double> steps;
    } cases[] = {
        {"at the step", 26, 26, 1.0},
        {"between one step and two", 33, 24, 1.375},
        {"at the tenth step", 260, 26, 10.0},
        {"just beyond the tenth", 261, 26, std::nullopt},
        {"well above", 24000, 26, std::nullopt},
        {"a step not recorded", 26, std::nullopt, std::nullopt},
        {"a counter that never moved", 26, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(p50_steps_at_resolution(c.p50, c.step), c.steps) << c.name;
    }
    EXPECT_EQ(p50_at_resolution_text(1.375), "p50 within 10 counter steps (1.4)");
}

} // namespace
