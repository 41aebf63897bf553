// An A/B session's table as ab and compare print it: the verdict cell of a program whose runs
// failed, and the lines under the table that say what failed and why a verdict is inconclusive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paired_report.h"
#include "program_run.h"
#include "value_names.h"

namespace {

// semlock's verdict after that many pairs, 30 % slower, with a 95 % interval of +25 % to +35 %.
PairedVerdict verdict_of(const std::string& verdict, int pairs)
{
    PairedVerdict paired;
    paired.name = "semlock";
    paired.figure = FigureKind::average_cycles;
    paired.pairs = pairs;
    paired.base_median = 100;
    paired.new_median = 130;
    paired.change = 0.3;
    paired.interval = {0.25, 0.35};
    paired.verdict = *value_named<Verdict>(verdict);
    return paired;
}

PairedVerdict failed_on(const std::vector<SideFailure>& failures)
{
    PairedVerdict failed = verdict_of("failed", 7);
    failed.failures = failures;
    return failed;
}

PairedVerdict inconclusive(int pairs, std::optional<int> pairs_to_settle)
{
    PairedVerdict undecided = verdict_of("inconclusive", pairs);
    undecided.pairs_to_settle = pairs_to_settle;
    return undecided;
}

// At 95 % an interval needs six pairs: at five it is unbounded, at six it has bounds.
TEST(PairedTable, SaysWhichSideFailedAndWhyAVerdictIsInconclusive)
{
    const struct {
        const char* name;
        PairedVerdict verdict;
        const char* verdict_cell;
        std::vector<std::string> notes; // after the line on the confidence
    } cases[] = {
        {"slower", verdict_of("slower", 10), "slower", {}},
        {"failed on the new side",
         failed_on({{Side::new_side, 3, 10, "exit status 3", "sem_wait: Invalid argument"}}),
         "FAILED on new",
         {"semlock: 3 of 10 runs failed on the new side, the last with exit status 3; standard error: sem_wait: "
          "Invalid argument"}},
        {"failed on both sides",
         failed_on(
             {{Side::base, 1, 10, "no result line", ""}, {Side::new_side, 2, 9, "ended by signal 11", "one\ntwo"}}),
         "FAILED on base and new",
         {"semlock: 1 of 10 runs failed on the base side, the last with no result line",
          "semlock: 2 of 9 runs failed on the new side, the last with ended by signal 11; standard error: one two"}},
        {"inconclusive below the fewest pairs",
         inconclusive(5, std::nullopt),
         "inconclusive",
         {"semlock: inconclusive after 5 pairs; an interval at this confidence needs at least 6 pairs"}},
        {"inconclusive at the fewest pairs",
         inconclusive(6, 40),
         "inconclusive",
         {"semlock: inconclusive after 6 pairs; about 40 pairs in all would likely settle it"}},
        {"inconclusive without a count",
         inconclusive(12, std::nullopt),
         "inconclusive",
         {"semlock: inconclusive after 12 pairs; no number of pairs is likely to settle it"}},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> lines = split_lines(paired_table({c.verdict}, 0.95, TableStyle::terminal));
        ASSERT_EQ(lines.size(), 3 + c.notes.size()) << c.name;
        EXPECT_TRUE(lines[1].starts_with("semlock  avg cycles")) << c.name << ": " << lines[1];
        EXPECT_TRUE(lines[1].ends_with("  " + std::string(c.verdict_cell))) << c.name << ": " << lines[1];
        EXPECT_NE(lines[1].find("  +30.0%  +25.0% to +35.0%  "), std::string::npos) << c.name << ": " << lines[1];
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), c.notes) << c.name;
    }
}

// Each cell of a row: medians to a tenth of a cycle, or to four figures in seconds; the p99's change
// where both sides had distributions; no figure of a program without a counted pair. The line under
// the table names the confidence the verdicts were taken at.
TEST(PairedTable, ShowsEachFigureOfARow)
{
    PairedVerdict cycles = verdict_of("slower", 10);
    cycles.p99_change = 0.125;
    PairedVerdict seconds = verdict_of("faster", 12);
    seconds.name = "listst";
    seconds.figure = FigureKind::evaluation_seconds;
    seconds.base_median = 0.84123;
    seconds.new_median = 0.6712;
    seconds.change = -0.2021;
    seconds.interval = {-0.2112, -0.1904};
    PairedVerdict none = failed_on({{Side::base, 4, 4, "exit status 1", ""}});
    none.name = "semring";
    none.figure = std::nullopt;
    none.pairs = 0;
    EXPECT_EQ(split_lines(paired_table({cycles, seconds, none}, 0.9875, TableStyle::terminal)),
              (std::vector<std::string>{
                  "program  figure              pairs  base median  new median  change      95% interval  p99 change  "
                  "verdict",
                  "semlock  avg cycles             10        100.0       130.0  +30.0%  +25.0% to +35.0%      +12.5%  "
                  "slower",
                  "listst   evaluation seconds     12       0.8412      0.6712  -20.2%  -21.1% to -19.0%           -  "
                  "faster",
                  "semring  -                       0            -           -       -                 -           -  "
                  "FAILED on base",
                  "change: new against base, the Hodges-Lehmann estimate of the paired log ratios; the verdicts are "
                  "taken on the interval at 98.75 %",
                  "semring: 4 of 4 runs failed on the base side, the last with exit status 1",
              }));
}

} // namespace
