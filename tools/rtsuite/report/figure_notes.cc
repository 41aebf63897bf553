/*
 * Writes the notes that say what a program's displayed figures measure, where a reader could
 * mistake it. The row and chart notes appear only when the result lines' average is of something
 * other than one operation, and both ask of_average which meaning the shown figure takes. The
 * resolution note is independent of them and concerns a p50 that lies within a few counter steps.
 */
#include "figure_notes.h"

#include <string_view>

#include "compared_figures.h"
#include "counter_resolution.h"
#include "number_text.h"
#include "operation_figure.h"

namespace {

// Whether the figure is of the result lines' averages: the programs' avg, or an A/B side's median
// of them where ab judged them.
bool of_average(const OperationFigure& figure)
{
    return std::string_view(figure.name) == names_of_figure(FigureKind::average_cycles).column ||
           figure.paired_median.ends_with(figure_name(FigureKind::average_cycles));
}

} // namespace

std::optional<std::string> row_operation_note(const SuiteReport& report, const ProgramReport& program,
                                              const std::string& name)
{
    const std::optional<OperationFigure> figure = operation_figure(report, program);
    // Without an average_operation the average is of one operation, like the other figures, so
    // there is nothing to tell apart.
    if (!program.average_operation || !figure) {
        return std::nullopt;
    }
    const bool ns_of_average = of_average(*figure);
    // ns/op is derived from the program's chosen figure, so it is listed with the average or with
    // the percentiles, whichever that figure is.
    std::string note = name + (ns_of_average ? ": avg and ns/op are " : ": avg is ") + *program.average_operation;
    if (program.aggregate.distribution) {
        note += (ns_of_average ? "; p50 to max are " : "; p50 to max and ns/op are ") + program.operation;
    }
    return note;
}

std::optional<std::string> chart_operation_note(const SuiteReport& report, const ProgramReport& program,
                                                const std::string& name)
{
    const std::optional<OperationFigure> figure = operation_figure(report, program);
    if (!program.average_operation || !figure) {
        return std::nullopt;
    }
    const std::string bar = name + ": the bar (" + figure->name + ")";
    if (of_average(*figure)) {
        return bar + " is " + *program.average_operation +
               (program.aggregate.distribution ? "; the percentile line is " + program.operation : "");
    }
    std::string note = bar + " and the percentile line are " + program.operation;
    if (const std::optional<Spread>& average = program.aggregate.cycles_per_op) {
        // Cycles times 1e9 over cycles per second gives nanoseconds: 300 cycles at 3,000,000,000
        // per second are 100 ns.
        note += "; its avg, " +
                duration_text(average->median * 1e9 / static_cast<double>(report.machine.cycles_per_second)) + ", is " +
                *program.average_operation;
    }
    return note;
}

std::optional<std::string> resolution_note(const SuiteReport& report, const ProgramReport& program,
                                           const std::string& name)
{
    const std::optional<std::uint64_t>& step = report.machine.counter_step_cycles;
    if (!program.aggregate.distribution) {
        return std::nullopt;
    }
    const auto steps = p50_steps_at_resolution(static_cast<double>(program.aggregate.distribution->p50), step);
    if (!steps) {
        return std::nullopt;
    }
    // step is dereferenced with no check of its own, so this line depends on
    // p50_steps_at_resolution giving none for an empty step.
    return name + ": " + p50_at_resolution_text(*steps) + ", each " + std::to_string(*step) +
           " cycles: it moves by whole steps, so ab and compare judge it on its trimmed average, the mean of its " +
           trimmed_share_text();
}
