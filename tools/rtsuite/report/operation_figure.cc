/*
 * Takes the first source that yields a figure per operation: the judged pairs of an A/B side, then
 * the pooled distribution's p50, then the aggregate's ns_per_op spread. Figures counted in cycles
 * are scaled by the report's own counter rate. The low and high bounds travel with the figure, so
 * a caller can draw both without knowing which source was used.
 */
#include "operation_figure.h"

#include <algorithm>

#include "compared_figures.h"
#include "paired_comparison.h"
#include "paired_report.h"

namespace {

// The side's figure as ab judged the pairs, or none where the file holds no verdict on them.
std::optional<OperationFigure> paired_figure(const SuiteReport& report, const ProgramReport& program,
                                             double nanoseconds_per_cycle)
{
    if (!program.side) {
        return std::nullopt;
    }
    const auto verdict = std::find_if(report.comparison.begin(), report.comparison.end(),
                                      [&](const PairedVerdict& judged) { return judged.name == program.name; });
    // The same program's record for the opposite side; without it no pairs can be formed, and the
    // caller falls back to the aggregate.
    const auto other = std::find_if(report.programs.begin(), report.programs.end(), [&](const ProgramReport& record) {
        return record.name == program.name && record.side && *record.side != *program.side;
    });
    if (verdict == report.comparison.end() || verdict->pairs == 0 || other == report.programs.end()) {
        return std::nullopt;
    }
    const std::optional<FigureKind> kind = verdict->figure;
    if (!kind) {
        return std::nullopt;
    }
    // Evaluation time covers a whole run, so it is divided by the run's operations: 0.002 s over
    // 1000 operations gives 2000 ns. Other kinds are taken as cycles per operation and only
    // scaled.
    const auto nanoseconds = [&](double figure) {
        return *kind == FigureKind::evaluation_seconds ? figure * 1e9 / program.ops_per_run
                                                       : figure * nanoseconds_per_cycle;
    };
    const bool base = *program.side == Side::base;
    const double median = base ? verdict->base_median : verdict->new_median;
    // Both bounds start at the median and are only widened below, so they enclose it even if no
    // run yields a figure.
    OperationFigure figure{"median", nanoseconds(median), nanoseconds(median), nanoseconds(median),
                           paired_median_text(*verdict, median) + " " + figure_name(*kind)};
    // The base record goes first whichever side is asked for, hence the swapped arguments.
    for (const RunPair& pair : base ? counted_pairs(program, *other) : counted_pairs(*other, program)) {
        if (const auto value = run_figure(base ? *pair.base : *pair.new_run, *kind)) {
            figure.low_ns = std::min(figure.low_ns, nanoseconds(*value));
            figure.high_ns = std::max(figure.high_ns, nanoseconds(*value));
        }
    }
    return figure;
}

} // namespace

std::optional<OperationFigure> operation_figure(const SuiteReport& report, const ProgramReport& program)
{
    // At 25,000,000 cycles per second one cycle is 40 ns.
    const double nanoseconds_per_cycle = 1e9 / static_cast<double>(report.machine.cycles_per_second);
    if (auto paired = paired_figure(report, program, nanoseconds_per_cycle)) {
        return paired;
    }
    const ProgramAggregate& aggregate = program.aggregate;
    if (aggregate.distribution) {
        const double pooled = static_cast<double>(aggregate.distribution->p50) * nanoseconds_per_cycle;
        OperationFigure figure{names_of_figure(FigureKind::p50_cycles).column, pooled, pooled, pooled, ""};
        // The first successful run replaces the pooled value in both bounds, so they then span the
        // runs' own p50s; with no such run they stay at the pooled p50.
        bool first = true;
        for (const RunRecord& run : program.runs) {
            if (run.failure.empty() && run.distribution) {
                const double p50 = static_cast<double>(run.distribution->p50) * nanoseconds_per_cycle;
                figure.low_ns = first ? p50 : std::min(figure.low_ns, p50);
                figure.high_ns = first ? p50 : std::max(figure.high_ns, p50);
                first = false;
            }
        }
        return figure;
    }
    if (aggregate.ns_per_op) {
        const Spread& spread = *aggregate.ns_per_op;
        // The kind only chooses the column name; the numbers come from ns_per_op either way.
        const FigureKind kind =
            aggregate.evaluation_seconds ? FigureKind::evaluation_seconds : FigureKind::average_cycles;
        return OperationFigure{names_of_figure(kind).column, spread.median, spread.min, spread.max, ""};
    }
    return std::nullopt;
}
