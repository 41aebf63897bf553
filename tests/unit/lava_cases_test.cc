// The LAVA test cases of a run, as the LAVA test definition hands them to lava-test-case: each
// program's figure per operation in ns, its p99 and maximum where it has a distribution, and pass
// or fail from its runs.
#include <gtest/gtest.h>

#include "lava_cases.h"

namespace {

// A program whose runs succeeded or failed as told, with a pooled distribution in cycles where given.
ProgramReport program_of(const char* name, std::vector<std::string> failures,
                         std::optional<DistributionSummary> distribution)
{
    ProgramReport program;
    program.name = name;
    for (std::string& failure : failures) {
        RunRecord run;
        run.failure = std::move(failure);
        program.runs.push_back(run);
    }
    program.aggregate.distribution = distribution;
    return program;
}

TEST(LavaCases, EachProgramsFigureAndItsTailPassOrFailWithItsRuns)
{
    SuiteReport report;
    report.machine.cycles_per_second = 2'000'000'000;
    const DistributionSummary pooled{1000, 80, 100, 150, 401, 900, 12345};
    report.programs.push_back(program_of("semlock", {"", ""}, pooled));
    report.programs.push_back(program_of("mutexlock", {"", "exit status 3"}, pooled));
    ProgramReport listst = program_of("listst", {""}, std::nullopt);
    listst.aggregate.ns_per_op = Spread{800000, 817243, 830000};
    listst.aggregate.evaluation_seconds = Spread{0.8, 0.817243, 0.83};
    report.programs.push_back(listst);
    ProgramReport sized_badly = program_of("semring", {""}, pooled);
    sized_badly.sizing_failure = SizingFailure{"probe run", "exit status 1", ""};
    report.programs.push_back(sized_badly);
    // Every run failed: no figure at all.
    report.programs.push_back(program_of("sigpong", {"timed out"}, std::nullopt));
    EXPECT_EQ(report_lava_cases(report), "semlock pass 50.0 ns\n"
                                         "semlock-p99 pass 200.5 ns\n"
                                         "semlock-max pass 6172.5 ns\n"
                                         "mutexlock fail 50.0 ns\n"
                                         "mutexlock-p99 fail 200.5 ns\n"
                                         "mutexlock-max fail 6172.5 ns\n"
                                         "listst pass 817243.0 ns\n"
                                         "semring fail 50.0 ns\n"
                                         "semring-p99 fail 200.5 ns\n"
                                         "semring-max fail 6172.5 ns\n"
                                         "sigpong fail\n");
}

// A program that never ran fails, and an A/B session's sides are cases of their own.
TEST(LavaCases, AProgramWithoutRunsFailsAndEachSideIsNamed)
{
    SuiteReport report;
    report.machine.cycles_per_second = 1'000'000'000;
    const DistributionSummary pooled{10, 1, 2, 3, 4, 5, 6};
    report.programs.push_back(program_of("semlock", {}, pooled));
    ProgramReport base = program_of("yieldtime", {""}, pooled);
    base.side = Side::base;
    ProgramReport new_side = base;
    new_side.side = Side::new_side;
    report.programs.push_back(base);
    report.programs.push_back(new_side);
    EXPECT_EQ(report_lava_cases(report), "semlock fail 2.0 ns\n"
                                         "semlock-p99 fail 4.0 ns\n"
                                         "semlock-max fail 6.0 ns\n"
                                         "yieldtime-base pass 2.0 ns\n"
                                         "yieldtime-base-p99 pass 4.0 ns\n"
                                         "yieldtime-base-max pass 6.0 ns\n"
                                         "yieldtime-new pass 2.0 ns\n"
                                         "yieldtime-new-p99 pass 4.0 ns\n"
                                         "yieldtime-new-max pass 6.0 ns\n");
}

} // namespace
