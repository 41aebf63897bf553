// What a comparison concluded: the verdicts on a program's change and the figure they were taken
// on, as the comparison's table, its JSON and an A/B session's run file hold them. Their names are
// value_names.h's.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "run_settings.h"

// failed: runs of the program failed, so no interval of its figures decides.
enum class Verdict { faster, slower, same, inconclusive, failed };

// A figure that two sides can be compared on, in the order of preference; lower is better for each.
enum class FigureKind {
    p50_cycles,        // the p50 of the run's distribution of cycles per operation
    average_cycles,    // the mean of the averages of the run's result lines
    trimmed_average_cycles, // the mean of the run's fastest 90 % of operations (aggregate.h)
    evaluation_seconds // the run's evaluation time
};

// Each figure's names, a row each, so that a figure is named from one place: as the run file, the
// comparisons and ab's table name it; as the table's column and the chart's bar label it; as a
// warning on the spread of the runs says it.
struct FigureNames {
    FigureKind kind;
    const char* name;
    const char* column;
    const char* words;
};

inline constexpr FigureNames figure_names[] = {
    {FigureKind::p50_cycles, "p50 cycles", "p50", "p50"},
    {FigureKind::average_cycles, "avg cycles", "avg", "average"},
    {FigureKind::trimmed_average_cycles, "trimmed avg cycles", "tavg", "trimmed average"},
    {FigureKind::evaluation_seconds, "evaluation seconds", "eval", "evaluation time"},
};

// The names of a figure.
constexpr const FigureNames& names_of_figure(FigureKind kind)
{
    return figure_names[static_cast<int>(kind)];
}
static_assert(names_of_figure(FigureKind::evaluation_seconds).kind == FigureKind::evaluation_seconds,
              "figure_names follows FigureKind's order");

// A relative change's interval, as fractions: 0.05 is 5 % more.
struct ChangeInterval {
    double low = 0;
    double high = 0;

    bool operator==(const ChangeInterval&) const = default;
};

// A side of an A/B session on which some of a program's runs failed.
struct SideFailure {
    Side side = Side::base;
    int failed_runs = 0;
    int runs = 0;
    std::string last_failure; // the last failed run's reason, as its record gives it ("exit status 3")
    std::string last_err;     // the last lines of that run's standard error

    bool operator==(const SideFailure&) const = default;
};

// One program's verdict in an A/B session, from the paired log ratios of its runs.
struct PairedVerdict {
    std::string name;
    std::optional<FigureKind> figure; // the per-run figure judged; none where no pair counted
    int pairs = 0;                    // of counted runs on both sides
    double base_median = 0;
    double new_median = 0;
    double change = 0;       // exp(Hodges-Lehmann estimate of log(new / base)) - 1
    ChangeInterval interval; // 95 %
    // At the session's verdict confidence; failed when runs failed on a side, whatever the pairs
    // that counted say.
    Verdict verdict = Verdict::inconclusive;
    std::optional<int> pairs_to_settle; // for an inconclusive one, the pairs that would likely settle it
    std::optional<double> p99_change;   // the same for the runs' p99, where every run records it
    std::optional<ChangeInterval> p99_interval;
    std::vector<SideFailure> failures; // each side with failed runs, base first
    // Where the median of every run's p50 lay within a few counter steps, so that the average was
    // judged instead: how many steps; none otherwise and in files before it.
    std::optional<double> p50_counter_steps = {};

    bool operator==(const PairedVerdict&) const = default;
};
