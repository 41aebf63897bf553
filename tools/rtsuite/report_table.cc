/*
 * Builds the terminal report as plain aligned text. Each table is a list of string rows whose
 * first row is the header, and the layout function derives the column widths from all of them. The
 * main table is followed by a line for each failed run and, when a program has usable traces, by a
 * second table laid out the same way.
 */
#include "report_table.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "number_format.h"

namespace {

using Row = std::vector<std::string>;

std::string format_spread(const Spread& spread)
{
    return format_number(spread.min, "%.0f") + " / " + format_number(spread.median, "%.0f") + " / " +
           format_number(spread.max, "%.0f");
}

// The second number counts all runs, so 1 failure in 3 reads "FAILED 1 of 3".
std::string format_status(const ProgramReport& program)
{
    const int failed = failed_runs(program);
    if (failed == 0) {
        return "ok";
    }
    return "FAILED " + std::to_string(failed) + " of " + std::to_string(program.runs.size());
}

// Columns padded to their widest cell, two blanks apart; numbers to the right.
std::string layout(const std::vector<Row>& rows, const std::vector<bool>& right_aligned)
{
    // The first row sets the number of columns. There must be at least one row, no later row may
    // be longer than it, and right_aligned needs a flag for each column.
    std::vector<size_t> widths(rows.front().size(), 0);
    for (const Row& row : rows) {
        for (size_t column = 0; column < row.size(); ++column) {
            // Widths are counted in bytes, so a cell with multi-byte characters is padded by less
            // than its visible width would need.
            widths[column] = std::max(widths[column], row[column].size());
        }
    }
    std::ostringstream text;
    for (const Row& row : rows) {
        std::string line;
        for (size_t column = 0; column < row.size(); ++column) {
            // The subtraction cannot wrap below zero, because the width is the maximum over these
            // same cells.
            const std::string padding(widths[column] - row[column].size(), ' ');
            line += column == 0 ? "" : "  ";
            line += right_aligned[column] ? padding + row[column] : row[column] + padding;
        }
        // Padding of a left-aligned last column would leave blanks at the line's end: "ok" under
        // "status" gets four, and they are removed here.
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        text << line << '\n';
    }
    return text.str();
}

std::string one_line(const std::string& text)
{
    // Multi-line error output is flattened so that each failed run keeps to one line of the
    // report.
    std::string flat = text;
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    while (!flat.empty() && flat.back() == ' ') {
        flat.pop_back();
    }
    return flat;
}

} // namespace

std::string report_table(const SuiteReport& report)
{
    // The header's seven cells, each program's row and the alignment flags below must stay in the
    // same order and number.
    std::vector<Row> rows = {{"program", "operation", "ops/run", "cycles/op min / median / max", "ns/op", "eval s", "status"}};
    for (const ProgramReport& program : report.programs) {
        const ProgramAggregate& figures = program.aggregate;
        // A missing figure becomes "-", so the row still has a cell for each column.
        rows.push_back({program.name, program.operation, std::to_string(program.ops_per_run),
                        figures.cycles_per_op ? format_spread(*figures.cycles_per_op) : "-",
                        figures.ns_per_op ? format_number(figures.ns_per_op->median, "%.1f") : "-",
                        figures.evaluation_seconds ? format_number(figures.evaluation_seconds->median, "%.4g") : "-",
                        format_status(program)});
    }
    std::string text = layout(rows, {false, false, true, true, true, true, false});

    for (const ProgramReport& program : report.programs) {
        for (size_t i = 0; i < program.runs.size(); ++i) {
            const RunRecord& run = program.runs[i];
            if (!run.failure.empty()) {
                text += program.name + " run " + std::to_string(i + 1) + ": " + run.failure;
                text += run.err.empty() ? "\n" : "; standard error: " + one_line(run.err) + "\n";
            }
        }
    }

    std::vector<Row> traces = {{"traced", "events", "holder changes (median)", "longest run of one mark (max)"}};
    for (const ProgramReport& program : report.programs) {
        const ProgramAggregate& figures = program.aggregate;
        // Finds the first successful run with a trace; its length fills the events column, while
        // the other two figures come from the aggregate.
        const auto traced = std::find_if(program.runs.begin(), program.runs.end(),
                                         [](const RunRecord& run) { return run.failure.empty() && run.trace; });
        // The comparison with end() comes first, and the optional figures are tested before the
        // row dereferences them.
        if (traced != program.runs.end() && figures.trace_holder_changes && figures.trace_longest_run) {
            traces.push_back({program.name, std::to_string(traced->trace->length),
                              format_number(figures.trace_holder_changes->median, "%.0f"),
                              format_number(figures.trace_longest_run->max, "%.0f")});
        }
    }
    // The header is already in the list, so a size of 1 means no program qualified and the table
    // is omitted.
    if (traces.size() > 1) {
        text += "\n" + layout(traces, {false, true, true, true});
    }
    return text;
}
