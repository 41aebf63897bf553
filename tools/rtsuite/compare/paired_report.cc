/*
 * Lays out paired verdicts as a table with one row per program, followed by notes that explain
 * what a row cannot. The cells and notes only format what the verdicts hold; no figure is
 * estimated again here. A count of 0 pairs marks the medians, change and interval as unset, and
 * they print as "-". The style given by the caller goes to both the table and each note.
 */
#include "paired_report.h"

#include <algorithm>
#include <array>

#include "compared_figures.h"
#include "counter_resolution.h"
#include "number_text.h"
#include "paired_statistics.h"
#include "value_names.h"
#include "verdict.h"

namespace {

// Takes a fraction and always prints a sign: 0.034 becomes "+3.4%".
std::string percent(double change)
{
    return format_number(change * 100, "%+.1f%%");
}

// A cell of the change's figures, none without a counted pair.
std::string change_cell(const PairedVerdict& verdict, const std::string& cell)
{
    // Without pairs the change is still at its default, which would read as a measured "no
    // change".
    return verdict.pairs == 0 ? "-" : cell;
}

// The verdict, or FAILED with the sides whose runs failed.
std::string verdict_cell(const PairedVerdict& verdict)
{
    // The list of failures decides, not the verdict's own value, so that the cell can name the
    // sides.
    if (verdict.failures.empty()) {
        return verdict_name(verdict.verdict);
    }
    std::string sides;
    for (const SideFailure& failure : verdict.failures) {
        sides += (sides.empty() ? "" : " and ") + std::string(name_of(failure.side));
    }
    return "FAILED on " + sides;
}

// One line for a side's failed runs: how many, the last one's reason and its standard error's last lines.
std::string failure_note(const PairedVerdict& verdict, const SideFailure& failure)
{
    std::string err = failure.last_err;
    // The standard error may span several lines, but a note has to stay on one.
    std::replace(err.begin(), err.end(), '\n', ' ');
    return verdict.name + ": " + std::to_string(failure.failed_runs) + " of " + std::to_string(failure.runs) +
           " runs failed on the " + std::string(name_of(failure.side)) + " side, the last with " +
           failure.last_failure + (err.empty() ? "" : "; standard error: " + err);
}

constexpr std::array<TableColumn<PairedVerdict>, 9> paired_columns{{
    {"program", Align::left, [](const PairedVerdict& verdict) { return verdict.name; }},
    {"figure", Align::left,
     [](const PairedVerdict& verdict) { return verdict.figure ? std::string(figure_name(*verdict.figure)) : "-"; }},
    {"pairs", Align::right, [](const PairedVerdict& verdict) { return std::to_string(verdict.pairs); }},
    {"base median", Align::right,
     [](const PairedVerdict& verdict) { return paired_median_text(verdict, verdict.base_median); }},
    {"new median", Align::right,
     [](const PairedVerdict& verdict) { return paired_median_text(verdict, verdict.new_median); }},
    {"change", Align::right,
     [](const PairedVerdict& verdict) { return change_cell(verdict, percent(verdict.change)); }},
    {"95% interval", Align::right,
     [](const PairedVerdict& verdict) {
         // This is the interval at shown_confidence, whose 95 % the heading spells out, so the two
         // must change together. It need not be the one the verdict was taken on. Without a lower
         // bound it begins at -100.0%.
         return change_cell(verdict, percent(verdict.interval.low) + " to " + percent(verdict.interval.high));
     }},
    {"p99 change", Align::right,
     [](const PairedVerdict& verdict) { return verdict.p99_change ? percent(*verdict.p99_change) : "-"; }},
    {"verdict", Align::left, verdict_cell},
}};

} // namespace

std::string paired_median_text(const PairedVerdict& verdict, double median)
{
    if (verdict.pairs == 0) {
        return "-";
    }
    // Seconds may be tiny, so they keep four significant digits where a fixed tenth would lose
    // them: 0.001234 prints in full.
    return format_number(median, verdict.figure == FigureKind::evaluation_seconds ? "%.4g" : "%.1f");
}

std::string paired_table(const std::vector<PairedVerdict>& verdicts, double verdict_confidence, TableStyle style)
{
    std::string text = column_table<PairedVerdict>(paired_columns, verdicts, style);
    // A Markdown list begins after a blank line.
    text += style == TableStyle::markdown ? "\n" : "";
    text += note_line("change: new against base, the Hodges-Lehmann estimate of the paired log ratios; the verdicts "
                      "are taken on the interval at " +
                          format_number(verdict_confidence * 100, "%.4g") + " %",
                      style);
    // Below this count even the most one-sided outcome is too likely by chance to bound the
    // interval. At 0.9875 it is log2(2 / 0.0125) = 7.3, rounded up to 8 pairs; at 0.95 it is 6.
    const int fewest_pairs = fewest_pairs_bounded(verdict_confidence);
    for (const PairedVerdict& verdict : verdicts) {
        for (const SideFailure& failure : verdict.failures) {
            text += note_line(failure_note(verdict, failure), style);
        }
        if (verdict.p50_counter_steps) {
            text += note_line(verdict.name + ": " + p50_at_resolution_text(*verdict.p50_counter_steps) +
                                  ", so judged on " +
                                  (verdict.figure ? figure_at_resolution_text(*verdict.figure) : "-"),
                              style);
        }
        // The remaining note is for inconclusive programs; the failure and p50 notes above apply
        // whatever the verdict.
        if (verdict.verdict != Verdict::inconclusive) {
            continue;
        }
        std::string why;
        // This case has to come first: an unbounded interval has no pairs_to_settle either, and
        // would otherwise be reported as one that no number of pairs can settle.
        if (verdict.pairs < fewest_pairs) {
            why = "an interval at this confidence needs at least " + std::to_string(fewest_pairs) + " pairs";
        } else if (verdict.pairs_to_settle) {
            // The number is a total that includes the pairs already run: after 20 pairs, 80 means
            // 60 more.
            why = "about " + std::to_string(*verdict.pairs_to_settle) + " pairs in all would likely settle it";
        } else {
            // Reached when the estimate is beyond a billion pairs, or when the change and the
            // threshold are both 0, so that narrowing the interval cannot help.
            why = "no number of pairs is likely to settle it";
        }
        text +=
            note_line(verdict.name + ": inconclusive after " + std::to_string(verdict.pairs) + " pairs; " + why, style);
    }
    return text;
}
