// The paired verdict on an A/B session's runs: a table of sessions with their verdicts, the pairs
// that count, and the looks that keep the false-alarm rate when a session stops early.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "paired_comparison.h"
#include "run_noise.h"
#include "value_names.h"

namespace {

// A run whose distribution has that p50 and that p99.
RunRecord run_of(double p50, double p99, int pair)
{
    RunRecord run;
    run.distribution = DistributionSummary{};
    run.distribution->p50 = static_cast<std::uint64_t>(std::llround(p50));
    run.distribution->p99 = static_cast<std::uint64_t>(std::llround(p99));
    run.pair = pair;
    return run;
}

// Both sides' records of one program: base runs of 10^6 cycles, new runs exp(log ratio) of them,
// the p99 twice the p50 on both sides.
struct SidedRecords {
    ProgramReport base;
    ProgramReport candidate;
};

SidedRecords records_of(const std::vector<double>& log_ratios)
{
    SidedRecords records;
    for (size_t index = 0; index < log_ratios.size(); ++index) {
        const int pair = static_cast<int>(index) + 1;
        const double base = 1e6 * (1 + 0.001 * static_cast<double>(index % 3));
        records.base.runs.push_back(run_of(base, 2 * base, pair));
        const double candidate = base * std::exp(log_ratios[index]);
        records.candidate.runs.push_back(run_of(candidate, 2 * candidate, pair));
    }
    return records;
}

// Log ratios of a constant change with a spread of noise: factors of -2 ... +2 times it, in turn.
std::vector<double> ratios_of(double change, double spread, size_t pairs)
{
    std::vector<double> ratios;
    for (size_t pair = 0; pair < pairs; ++pair) {
        ratios.push_back(std::log1p(change) + spread * (static_cast<double>(pair % 5) - 2));
    }
    return ratios;
}

const double split_confidence = 1 - 0.05 / 4;

struct VerdictCase {
    const char* name;
    std::vector<double> log_ratios;
    double confidence;
    const char* verdict;
};

const VerdictCase verdict_cases[] = {
    {"30 % slower", ratios_of(0.3, 0.01, 10), 0.95, "slower"},
    {"30 % faster", ratios_of(-0.3, 0.01, 10), 0.95, "faster"},
    {"equal sides", ratios_of(0, 0, 10), 0.95, "same"},
    {"1 % slower, within the threshold", ratios_of(0.01, 0.001, 10), 0.95, "same"},
    {"1.9 % slower, beyond 0 but not beyond the threshold", ratios_of(0.019, 0.01, 20), 0.95, "inconclusive"},
    {"noise of 10 %", ratios_of(0, 0.05, 10), 0.95, "inconclusive"},
    // Eight of the 55 Walsh averages below 0: the 95 % interval keeps 8 at each end, 98.75 % only 3.
    {"clears 0 at 95 %", {-0.10, -0.02, 0.05, 0.06, 0.07, 0.08, 0.09, 0.11, 0.12, 0.13}, 0.95, "slower"},
    {"not at a split look's level",
     {-0.10, -0.02, 0.05, 0.06, 0.07, 0.08, 0.09, 0.11, 0.12, 0.13},
     split_confidence,
     "inconclusive"},
};

TEST(PairedComparison, VerdictFollowsTheIntervalAtTheLooksConfidence)
{
    for (const VerdictCase& c : verdict_cases) {
        const SidedRecords records = records_of(c.log_ratios);
        const auto verdict =
            judge_pairs("semring", counted_pairs(records.base, records.candidate), c.confidence, 0.02, std::nullopt);
        ASSERT_TRUE(verdict.has_value()) << c.name;
        EXPECT_EQ(verdict->verdict, value_named<Verdict>(c.verdict)) << c.name;
        EXPECT_EQ(verdict->figure, FigureKind::p50_cycles) << c.name;
        EXPECT_EQ(verdict->pairs, static_cast<int>(c.log_ratios.size())) << c.name;
        EXPECT_LE(verdict->interval.low, verdict->change) << c.name;
        EXPECT_GE(verdict->interval.high, verdict->change) << c.name;
        // The p99 moved as the p50 did.
        ASSERT_TRUE(verdict->p99_change.has_value()) << c.name;
        EXPECT_NEAR(*verdict->p99_change, verdict->change, 1e-5) << c.name;
        EXPECT_EQ(verdict->pairs_to_settle.has_value(), verdict->verdict == Verdict::inconclusive) << c.name;
    }
}

TEST(PairedComparison, ChangeIsTheEstimateOfTheLogRatiosAsARelativeChange)
{
    const SidedRecords records = records_of(ratios_of(0.3, 0.01, 10));
    const PairedVerdict verdict =
        *judge_pairs("semring", counted_pairs(records.base, records.candidate), 0.95, 0.02, std::nullopt);
    EXPECT_NEAR(verdict.change, 0.3, 1e-5);
    EXPECT_NEAR(verdict.interval.low, std::expm1(std::log(1.3) - 0.01), 1e-5);
    EXPECT_NEAR(verdict.interval.high, std::expm1(std::log(1.3) + 0.01), 1e-5);
    EXPECT_NEAR(verdict.base_median, 1e6 * 1.001, 1);
    EXPECT_NEAR(verdict.new_median, 1.3e6 * 1.001, 0.02e6);
}

// The 95 % interval of these 20 pairs is the estimate ±0.005 (the 53rd Walsh average from each
// end); to clear 0 it must narrow by 0.0188 / 0.005 = 3.76, so 20 × 3.76² pairs: 520, as an
// independent computation of the Walsh averages and the exact signed-rank distribution gives.
TEST(PairedComparison, AnInconclusiveVerdictSaysHowManyPairsWouldSettleIt)
{
    const SidedRecords records = records_of(ratios_of(0.019, 0.01, 20));
    const PairedVerdict verdict =
        *judge_pairs("semring", counted_pairs(records.base, records.candidate), 0.95, 0.02, std::nullopt);
    ASSERT_EQ(verdict.verdict, Verdict::inconclusive);
    EXPECT_EQ(verdict.pairs_to_settle, 520);
}

// Only pairs whose two runs counted take part, matched by their pair number whatever their order.
TEST(PairedComparison, PairsAreMatchedByNumberAndBothRunsMustCount)
{
    SidedRecords records = records_of(ratios_of(0.3, 0.01, 5));
    records.base.runs[1].failure = "exit status 1";
    records.candidate.runs[4].failure = "exit status 1"; // pair 5's
    std::swap(records.candidate.runs[0], records.candidate.runs[3]);
    records.candidate.runs.erase(records.candidate.runs.begin() + 3); // pair 1's new run
    const std::vector<RunPair> pairs = counted_pairs(records.base, records.candidate);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].base->pair, 3);
    EXPECT_EQ(pairs[0].new_run->pair, 3);
    EXPECT_EQ(pairs[1].base->pair, 4);
    EXPECT_EQ(pairs[1].new_run->pair, 4);
}

// A failed run on either side fails the program, whatever the pairs that counted say; their
// figures are kept, and each side's failure names its last failed run.
TEST(PairedComparison, FailedRunsOnASideMakeTheVerdictFailed)
{
    SidedRecords records = records_of(ratios_of(0.3, 0.01, 10));
    records.base.side = Side::base;
    records.candidate.side = Side::new_side;
    records.base.runs[2].failure = "exit status 3";
    records.base.runs[2].err = "one\ntwo\n\nthree\nfour\n";
    records.candidate.runs[5].failure = "no result line";
    records.candidate.runs[7].failure = "ended by signal 11";
    const PairedVerdict both = *judge_program(records.base, records.candidate, 0.95, 0.02, std::nullopt);
    EXPECT_EQ(both.verdict, Verdict::failed);
    EXPECT_EQ(both.pairs, 7);
    EXPECT_EQ(both.figure, FigureKind::p50_cycles);
    EXPECT_NEAR(both.change, 0.3, 0.02); // within the noise of the pairs left
    EXPECT_FALSE(both.pairs_to_settle.has_value());
    EXPECT_EQ(both.failures, (std::vector<SideFailure>{{Side::base, 1, 10, "exit status 3", "two\nthree\nfour"},
                                                       {Side::new_side, 2, 10, "ended by signal 11", ""}}));

    // Every run failed on the new side: no figure, but a verdict all the same.
    for (RunRecord& run : records.candidate.runs) {
        run.failure = "exit status 3";
    }
    records.base.runs[2].failure.clear();
    const PairedVerdict none_counted = *judge_program(records.base, records.candidate, 0.95, 0.02, std::nullopt);
    EXPECT_EQ(none_counted.verdict, Verdict::failed);
    EXPECT_EQ(none_counted.name, records.base.name);
    EXPECT_EQ(none_counted.pairs, 0);
    EXPECT_EQ(none_counted.figure, std::nullopt);
    EXPECT_EQ(none_counted.failures, (std::vector<SideFailure>{{Side::new_side, 10, 10, "exit status 3", ""}}));
    EXPECT_TRUE(any_slower_or_failed({none_counted}));

    // A failed run that sized the others counts among the side's runs and comes first: a later
    // failure is the last.
    SidedRecords sized = records_of(ratios_of(0.3, 0.01, 10));
    sized.base.side = Side::base;
    sized.candidate.side = Side::new_side;
    sized.candidate.sizing_failure = SizingFailure{"run of 1 operation", "exit status 3", "one is too few"};
    EXPECT_EQ(judge_program(sized.base, sized.candidate, 0.95, 0.02, std::nullopt)->failures,
              (std::vector<SideFailure>{{Side::new_side, 1, 11, "exit status 3 (run of 1 operation)", "one is too few"}}));
    sized.candidate.runs[4].failure = "no result line";
    EXPECT_EQ(judge_program(sized.base, sized.candidate, 0.95, 0.02, std::nullopt)->failures,
              (std::vector<SideFailure>{{Side::new_side, 2, 11, "no result line", ""}}));

    // Without a failure the verdict is judge_pairs's.
    const SidedRecords counted = records_of(ratios_of(0, 0, 10));
    const PairedVerdict same = *judge_program(counted.base, counted.candidate, 0.95, 0.02, std::nullopt);
    EXPECT_EQ(same.verdict, Verdict::same);
    EXPECT_TRUE(same.failures.empty());
    EXPECT_FALSE(any_slower_or_failed({same}));
}

// Without distributions the average is the figure, and there is no p99.
TEST(PairedComparison, TheAverageStandsInForAMissingDistribution)
{
    SidedRecords records;
    for (int pair = 1; pair <= 10; ++pair) {
        for (auto [side, average] : {std::pair{&records.base, 1000}, std::pair{&records.candidate, 1300}}) {
            RunRecord run;
            run.results = {{"2", 1, "on semaphore", static_cast<std::uint64_t>(average + pair % 3)}};
            run.pair = pair;
            side->runs.push_back(run);
        }
    }
    const PairedVerdict verdict =
        *judge_pairs("semlock", counted_pairs(records.base, records.candidate), 0.95, 0.02, std::nullopt);
    EXPECT_EQ(verdict.figure, FigureKind::average_cycles);
    EXPECT_EQ(verdict.verdict, Verdict::slower);
    EXPECT_FALSE(verdict.p99_change.has_value());
    EXPECT_FALSE(judge_pairs("semlock", {}, 0.95, 0.02, std::nullopt).has_value());
}

// A program whose runs' p50 lies within ten counter steps is judged on its average, which moves by
// less than a step, and the verdict records the p50's steps; one well above them, or whose counter
// step is not known, keeps its p50. Both sides' p50 are 26 cycles every time, their averages 100
// and 130 cycles.
TEST(PairedComparison, AP50WithinAFewCounterStepsIsJudgedOnTheAverage)
{
    const struct {
        const char* name;
        std::uint64_t p50;
        std::optional<std::uint64_t> counter_step;
        const char* figure;
        const char* verdict;
        std::optional<double> p50_steps;
    } cases[] = {
        {"at the step", 26, 26, "avg cycles", "slower", 1.0},
        {"at the tenth step", 260, 26, "avg cycles", "slower", 10.0},
        {"well above the step", 26000, 26, "p50 cycles", "same", std::nullopt},
        {"no step recorded", 26, std::nullopt, "p50 cycles", "same", std::nullopt},
    };
    for (const auto& c : cases) {
        SidedRecords records;
        for (int pair = 1; pair <= 10; ++pair) {
            for (auto [side, average] : {std::pair{&records.base, 100}, std::pair{&records.candidate, 130}}) {
                RunRecord run = run_of(static_cast<double>(c.p50), static_cast<double>(2 * c.p50), pair);
                run.results = {{"2", 1, "on semaphore", static_cast<std::uint64_t>(average)}};
                side->runs.push_back(run);
            }
        }
        const PairedVerdict verdict =
            *judge_pairs("semlock", counted_pairs(records.base, records.candidate), 0.95, 0.02, c.counter_step);
        EXPECT_EQ(verdict.figure, value_named<FigureKind>(c.figure)) << c.name;
        EXPECT_EQ(verdict.verdict, value_named<Verdict>(c.verdict)) << c.name;
        EXPECT_EQ(verdict.p50_counter_steps, c.p50_steps) << c.name;
        // The p99 is the p99 whichever figure is judged.
        EXPECT_EQ(verdict.p99_change, 0.0) << c.name;
    }
}

TEST(PairedComparison, LookPlans)
{
    const LookPlan fixed = look_plan(12);
    EXPECT_EQ(fixed.looks, std::vector<int>{12});
    EXPECT_EQ(fixed.confidence, 0.95);
    const LookPlan early = look_plan(std::nullopt);
    EXPECT_EQ(early.looks, (std::vector<int>{10, 20, 40, 80}));
    EXPECT_DOUBLE_EQ(early.confidence, split_confidence);
}

// A session of the same build on both sides, taken as ab takes it: a verdict at each of the
// plan's looks, stopping at the first that is not inconclusive. With no threshold, the strictest
// reading, the plan keeps the false alarms within 5 %; the same looks at 95 % each do not.
TEST(PairedComparison, TheLooksKeepTheFalseAlarmRate)
{
    constexpr int sessions = 1000;
    const LookPlan plan = look_plan(std::nullopt);
    RunNoise noise(30);
    int alarms_split = 0;
    int alarms_repeated = 0;
    for (int session = 0; session < sessions; ++session) {
        const SidedRecords records = records_of(noise.differences(static_cast<size_t>(plan.looks.back())));
        const std::vector<RunPair> all = counted_pairs(records.base, records.candidate);
        for (auto [confidence, alarms] :
             {std::pair{plan.confidence, &alarms_split}, std::pair{0.95, &alarms_repeated}}) {
            for (const int look : plan.looks) {
                const Verdict verdict =
                    judge_pairs("semring", {all.begin(), all.begin() + look}, confidence, 0, std::nullopt)->verdict;
                if (verdict != Verdict::inconclusive) {
                    *alarms += verdict == Verdict::same ? 0 : 1;
                    break;
                }
            }
        }
    }
    const double split_rate = static_cast<double>(alarms_split) / sessions;
    const double repeated_rate = static_cast<double>(alarms_repeated) / sessions;
    std::cout << "false alarms in " << sessions << " A/A sessions of ab's looks: " << 100 * split_rate
              << " % at the split level, " << 100 * repeated_rate << " % at 95 % per look\n";
    EXPECT_LE(split_rate, 0.05);
    EXPECT_GT(repeated_rate, 0.05);
}

} // namespace
