// The change's interval against SciPy, and the false-alarm rate of comparisons of invocations that
// drift apart: by their medians, by a hierarchical bootstrap, and by the runs pooled.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "change_interval.h"
#include "comparison.h"
#include "program_run.h"
#include "rank_statistics.h"
#include "statistics.h"

namespace {

// The interpreter that has SciPy: the python3 on PATH may be another one.
const std::string system_python = "/usr/bin/python3";

// Why SciPy cannot be asked here, or empty when it can.
std::string scipy_missing()
{
    if (access(system_python.c_str(), X_OK) != 0) {
        return "needs " + system_python + " with SciPy (python3-scipy)";
    }
    const ProgramRun version = run_program({system_python, "-c", "import scipy"});
    return version.exit_status == 0 ? "" : "needs SciPy (python3-scipy) for " + system_python + ": " + version.err;
}

// The answers of a Python program to lines of numbers, each written so that Python reads back the
// same double, one answer a line.
std::vector<double> python_answers(const std::string& program, const std::vector<std::vector<double>>& lines)
{
    std::string input;
    for (const std::vector<double>& line : lines) {
        for (const double value : line) {
            char number[32];
            std::snprintf(number, sizeof number, "%.17g ", value);
            input += number;
        }
        input += '\n';
    }
    ProgramSetup setup;
    setup.input = input;
    const ProgramRun python = run_program({system_python, "-W", "ignore", "-c", program}, setup);
    EXPECT_EQ(python.exit_status, 0) << python.err;
    std::vector<double> answers;
    for (const std::string& answer : split_lines(python.out)) {
        answers.push_back(std::stod(answer));
    }
    return answers;
}

// SciPy's t.ppf is itself accurate to about 1e-9 only; its upper tail, to 1e-11 (the continued
// fraction loses a little with many degrees of freedom), says whether the tail is the one asked for.
TEST(ChangeInterval, StudentQuantileHasSciPysTail)
{
    if (const std::string missing = scipy_missing(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    // Welch's degrees of freedom are seldom whole: from 1 (two invocations, one side still) upwards.
    const std::vector<std::vector<double>> cases = {
        {0.975, 1}, {0.975, 1.37}, {0.975, 2}, {0.975, 3.8}, {0.975, 8},    {0.975, 29.5},
        {0.995, 1}, {0.995, 2.6},  {0.9, 4},   {0.6, 3},     {0.9995, 1.2}, {0.975, 1e4},
    };
    std::vector<std::vector<double>> quantiles;
    for (const std::vector<double>& c : cases) {
        quantiles.push_back({student_t_quantile(c[0], c[1]), c[1]});
    }
    const std::vector<double> tails = python_answers("import sys, scipy.stats\n"
                                                     "for line in sys.stdin:\n"
                                                     "    t, df = map(float, line.split())\n"
                                                     "    print(repr(scipy.stats.t.sf(t, df)))\n",
                                                     quantiles);
    ASSERT_EQ(tails.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_NEAR(tails[i], 1 - cases[i][0], (1 - cases[i][0]) * 1e-11)
            << "p " << cases[i][0] << ", df " << cases[i][1];
        EXPECT_NEAR(student_t_upper_tail(quantiles[i][0], cases[i][1]), tails[i], tails[i] * 1e-11);
    }
    EXPECT_NEAR(student_t_quantile(0.5, 3), 0, 1e-12);
}

struct IntervalCase {
    const char* name;
    std::vector<double> base;
    std::vector<double> candidate;
};

// Per-invocation medians as `rtsuite compare` gets them, and runs of one invocation.
const IntervalCase interval_cases[] = {
    {"two invocations a side", {21756, 15249}, {18865, 18547}},
    {"three a side, the new one slower", {13524, 14100, 12980}, {20100, 19500, 21800}},
    {"two against five", {9947, 12319}, {14578, 13891, 12313, 12600, 13002}},
    {"unequal spreads", {25, 25.5, 24.5, 25}, {30, 41, 28, 35}},
    {"runs of one invocation", {52, 53, 51, 54, 50}, {78, 80, 76, 77, 79}},
    {"seconds", {0.84, 0.85, 0.83, 0.86, 0.84, 0.85, 0.83, 0.84, 0.85}, {0.67, 0.68, 0.66, 0.69, 0.67, 0.68}},
};

// Welch's test of the logarithms, new shifted by a bound, has p = alpha exactly at that bound: the
// interval is every shift the test keeps at alpha.
TEST(ChangeInterval, WelchBoundsAreWhereSciPysTestReachesAlpha)
{
    if (const std::string missing = scipy_missing(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    std::vector<std::vector<double>> lines;
    std::vector<std::string> names;
    for (const double alpha : {0.05, 0.01}) {
        for (const IntervalCase& c : interval_cases) {
            const ChangeInterval interval = welch_change_interval(c.base, c.candidate, 1 - alpha);
            ASSERT_LT(interval.low, interval.high) << c.name;
            for (const double bound : {interval.low, interval.high}) {
                // A line holds the bound, the base's count, the base, then the new side.
                std::vector<double> line = {bound, static_cast<double>(c.base.size())};
                line.insert(line.end(), c.base.begin(), c.base.end());
                line.insert(line.end(), c.candidate.begin(), c.candidate.end());
                lines.push_back(line);
                names.push_back(std::string(c.name) + ", alpha " + std::to_string(alpha));
            }
        }
    }
    const std::vector<double> p_values =
        python_answers("import sys, math, scipy.stats\n"
                       "for line in sys.stdin:\n"
                       "    v = [float(x) for x in line.split()]\n"
                       "    bound, n = v[0], int(v[1])\n"
                       "    base = [math.log(x) for x in v[2:2 + n]]\n"
                       "    new = [math.log(x) - math.log1p(bound) for x in v[2 + n:]]\n"
                       "    print(repr(scipy.stats.ttest_ind(new, base, equal_var=False).pvalue))\n",
                       lines);
    ASSERT_EQ(p_values.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const double alpha = i < lines.size() / 2 ? 0.05 : 0.01;
        EXPECT_NEAR(p_values[i], alpha, alpha * 1e-8) << names[i];
    }
}

TEST(ChangeInterval, UnboundedWithoutASpreadToJudgeBy)
{
    const struct {
        const char* name;
        std::vector<double> base;
        std::vector<double> candidate;
        double low;
        double high;
    } cases[] = {
        {"one unit on a side", {20000}, {21000, 22000}, -INFINITY, INFINITY},
        {"a figure of 0", {0, 25, 25}, {25, 25, 49}, -INFINITY, INFINITY},
        {"no side varies: the one ratio", {25, 25}, {50, 50, 50}, 1, 1},
    };
    for (const auto& c : cases) {
        const ChangeInterval interval = welch_change_interval(c.base, c.candidate, 0.95);
        EXPECT_DOUBLE_EQ(interval.low, c.low) << c.name;
        EXPECT_DOUBLE_EQ(interval.high, c.high) << c.name;
    }
}

// Reproducible figures of invocations of one build that drift apart, the same with every standard
// library: each invocation's host state scales its runs by a log-normal factor of 15 % (semring's p50
// ranged from 15249 to 21756 cycles over four invocations), each run adds 2 % of its own, and one run
// in ten is slowed by a host episode.
class DriftingInvocations {
public:
    explicit DriftingInvocations(std::uint64_t seed) : generator_(seed) {}

    // The per-run figures of one invocation of `runs` runs about a figure of 20000.
    std::vector<double> invocation(int runs)
    {
        const double host = 0.15 * normal();
        std::vector<double> figures;
        for (int run = 0; run < runs; ++run) {
            const double episode = above_zero() < 0.1 ? -0.1 * std::log(above_zero()) : 0;
            figures.push_back(20000 * std::exp(host + 0.02 * normal() + episode));
        }
        return figures;
    }

    // A side of `files` invocations of `runs` runs each.
    SideFigures side(int files, int runs)
    {
        SideFigures program{"semring", "spread", files, files * runs, {}};
        for (int file = 0; file < files; ++file) {
            program.samples[FigureKind::p50_cycles].push_back(invocation(runs));
        }
        return program;
    }

    // Uniform below n.
    std::uint64_t below(std::uint64_t n) { return generator_() % n; }

private:
    double above_zero() { return static_cast<double>((generator_() >> 11) + 1) * 0x1p-53; }
    double normal() { return std::sqrt(-2 * std::log(above_zero())) * std::cos(2 * M_PI * above_zero()); }

    std::mt19937_64 generator_;
};

// Every run of a side pooled, as one invocation a side would give them.
std::vector<double> pooled_runs(const SideFigures& side)
{
    std::vector<double> runs;
    for (const std::vector<double>& invocation : side.samples.at(FigureKind::p50_cycles)) {
        runs.insert(runs.end(), invocation.begin(), invocation.end());
    }
    return runs;
}

// The 95 % percentile interval of log(new / base) from a hierarchical bootstrap (Kalibera and
// Jones): invocations drawn again with replacement, then each one's runs, the mean of the
// invocations' log medians on each side.
bool bootstrap_clears_zero(const SideFigures& base, const SideFigures& candidate, DriftingInvocations& draw)
{
    const auto resampled_mean = [&](const SideFigures& side) {
        const std::vector<std::vector<double>>& invocations = side.samples.at(FigureKind::p50_cycles);
        double sum = 0;
        for (size_t i = 0; i < invocations.size(); ++i) {
            const std::vector<double>& runs = invocations[draw.below(invocations.size())];
            std::vector<double> drawn;
            for (size_t j = 0; j < runs.size(); ++j) {
                drawn.push_back(runs[draw.below(runs.size())]);
            }
            sum += std::log(spread_of(drawn).median);
        }
        return sum / static_cast<double>(invocations.size());
    };
    constexpr int resamples = 400;
    std::vector<double> differences;
    for (int i = 0; i < resamples; ++i) {
        differences.push_back(resampled_mean(candidate) - resampled_mean(base));
    }
    std::sort(differences.begin(), differences.end());
    return differences[resamples * 25 / 1000] > 0 || differences[resamples * 975 / 1000 - 1] < 0;
}

// A/A comparisons of two to three invocations a side of five runs each: a false alarm is a verdict
// of slower or faster. The per-invocation medians keep the rate within 5 %; the hierarchical
// bootstrap, with so few invocations to draw from, and the runs pooled as if independent (the U
// test on one file a side, or the drift rule without its allowance) raise it well beyond.
TEST(ChangeInterval, DriftingInvocationsKeepTheFalseAlarmRateByTheirMedians)
{
    constexpr int comparisons = 1000;
    // Drift drawn afresh for each invocation, which the medians see; the allowance is for the host's
    // slow drift, which they do not, so both verdicts here are taken without it.
    CompareSettings no_allowance;
    no_allowance.drift_percent = 0;
    const CompareSettings& settings = no_allowance;
    for (const int files : {2, 3}) {
        DriftingInvocations draw(static_cast<std::uint64_t>(files));
        int by_medians = 0;
        int by_bootstrap = 0;
        int by_pooled_runs = 0;
        int by_drift_rule = 0;
        for (int i = 0; i < comparisons; ++i) {
            const SideFigures base = draw.side(files, 5);
            const SideFigures candidate = draw.side(files, 5);
            const FigureChange medians = *compare_programs({base}, {candidate}, settings).front().result;
            ASSERT_TRUE(medians.by_invocation);
            by_medians += medians.verdict == Verdict::slower || medians.verdict == Verdict::faster ? 1 : 0;
            by_bootstrap += bootstrap_clears_zero(base, candidate, draw) ? 1 : 0;
            // The same runs taken as one invocation a side.
            SideFigures base_runs{"semring", "spread", 1, base.counted_runs, {}};
            base_runs.samples[FigureKind::p50_cycles] = {pooled_runs(base)};
            SideFigures new_runs{"semring", "spread", 1, candidate.counted_runs, {}};
            new_runs.samples[FigureKind::p50_cycles] = {pooled_runs(candidate)};
            by_pooled_runs += *mann_whitney_p_value(pooled_runs(base), pooled_runs(candidate)) < 0.05 ? 1 : 0;
            const Verdict runs_verdict =
                compare_programs({base_runs}, {new_runs}, no_allowance).front().result->verdict;
            by_drift_rule += runs_verdict == Verdict::slower || runs_verdict == Verdict::faster ? 1 : 0;
        }
        const auto rate = [](int alarms) { return static_cast<double>(alarms) / comparisons; };
        std::cout << files << " files a side, " << comparisons << " A/A comparisons: false alarms "
                  << 100 * rate(by_medians) << " % by the medians, " << 100 * rate(by_bootstrap)
                  << " % by a hierarchical bootstrap, " << 100 * rate(by_pooled_runs)
                  << " % by the U test on the runs, " << 100 * rate(by_drift_rule)
                  << " % by the runs' interval without a drift allowance\n";
        EXPECT_LE(rate(by_medians), 0.05) << files << " files";
        EXPECT_GT(rate(by_bootstrap), 0.05) << files << " files";
        EXPECT_GT(rate(by_pooled_runs), 0.05) << files << " files";
        EXPECT_GT(rate(by_drift_rule), 0.05) << files << " files";
    }
}

// The same medians still see a change that stands above the drift: 1.5 times slower, three
// invocations a side.
TEST(ChangeInterval, DriftingInvocationsStillShowALargeChange)
{
    constexpr int comparisons = 1000;
    CompareSettings independent_drift; // as above
    independent_drift.drift_percent = 0;
    DriftingInvocations draw(11);
    int detected = 0;
    for (int i = 0; i < comparisons; ++i) {
        const SideFigures base = draw.side(3, 5);
        SideFigures candidate = draw.side(3, 5);
        for (std::vector<double>& invocation : candidate.samples[FigureKind::p50_cycles]) {
            for (double& figure : invocation) {
                figure *= 1.5;
            }
        }
        detected += compare_programs({base}, {candidate}, independent_drift).front().result->verdict == Verdict::slower;
    }
    std::cout << "a change of 1.5 times in " << comparisons << " comparisons of 3 files a side: detected in "
              << 100.0 * detected / comparisons << " %\n";
    EXPECT_GT(detected, comparisons / 2);
}

} // namespace
