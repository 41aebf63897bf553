#include "figure_notes.h"

#include "counter_resolution.h"
#include "number_text.h"
#include "operation_figure.h"
#include "text_table.h"

std::string row_label(const ProgramReport& program)
{
    return program.side ? program.name + " (" + *program.side + ")" : program.name;
}

std::optional<std::string> row_operation_note(const ProgramReport& program)
{
    if (!program.average_operation) {
        return std::nullopt;
    }
    if (!program.aggregate.distribution) {
        return row_label(program) + ": avg and ns/op are " + *program.average_operation;
    }
    return row_label(program) + ": avg is " + *program.average_operation + "; p50 to max and ns/op are " +
           program.operation;
}

std::optional<std::string> chart_operation_note(const ProgramReport& program, std::uint64_t cycles_per_second)
{
    const std::optional<OperationFigure> figure = operation_figure(program, cycles_per_second);
    if (!program.average_operation || !figure) {
        return std::nullopt;
    }
    if (!program.aggregate.distribution) {
        return row_label(program) + ": the bar (avg) is " + *program.average_operation;
    }
    std::string note =
        row_label(program) + ": the bar (" + figure->name + ") and the percentile line are " + program.operation;
    if (const std::optional<Spread>& average = program.aggregate.cycles_per_op) {
        note += "; its avg, " + duration_text(average->median * 1e9 / static_cast<double>(cycles_per_second)) +
                ", is " + *program.average_operation;
    }
    return note;
}

std::optional<std::string> resolution_note(const ProgramReport& program, std::optional<std::uint64_t> counter_step)
{
    if (!program.aggregate.distribution) {
        return std::nullopt;
    }
    const auto steps = p50_steps_at_resolution(static_cast<double>(program.aggregate.distribution->p50), counter_step);
    if (!steps) {
        return std::nullopt;
    }
    return row_label(program) + ": " + p50_at_resolution_text(*steps) + ", each " + std::to_string(*counter_step) +
           " cycles: it moves by whole steps, so ab and compare judge it on avg";
}
