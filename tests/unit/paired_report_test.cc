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

} // namespace
