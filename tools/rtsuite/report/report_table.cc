/*
 * Renders the report as text tables, in terminal or Markdown style. Each program becomes a row
 * that points back into the report, and constant column arrays turn a row into cells, so a new
 * column is one more array entry with its size raised. Both public functions go through the same
 * routine, which puts the main table first, then its notes, the table of traces and the warnings.
 * Missing figures mostly show as "-".
 */
#include "report_table.h"

#include <algorithm>
#include <array>
#include <vector>

#include "aggregate.h"
#include "number_text.h"
#include "operation_figure.h"
#include "record_name.h"
#include "report_header.h"
#include "table_notes.h"
#include "text_table.h"
#include "value_names.h"

namespace {

// One program's record of the report, with the name the report gives it.
struct ProgramRow {
    // Borrowed pointers: the report must outlive its rows, which holds here because they are built
    // and used within one call.
    const SuiteReport* report;
    const ProgramReport* program;
    std::string name;
};

// The member pointer picks the percentile, so the p50, p99, p99.9 and max columns share this
// lookup and its "-" for a program without a pooled distribution.
std::string cycles(const ProgramRow& row, std::uint64_t DistributionSummary::*field)
{
    const std::optional<DistributionSummary>& pooled = row.program->aggregate.distribution;
    return pooled ? std::to_string((*pooled).*field) : "-";
}

std::string one_decimal(double value)
{
    return format_number(value, "%.1f");
}

// Failed runs take precedence: two failures in five runs give "FAILED 2 of 5". A sizing failure
// shows only when no run failed, so "ok" means that neither happened.
std::string status(const ProgramRow& row)
{
    const int failed = failed_runs(*row.program);
    if (failed == 0) {
        return row.program->sizing_failure ? "FAILED " + row.program->sizing_failure->run : "ok";
    }
    return "FAILED " + std::to_string(failed) + " of " + std::to_string(row.program->runs.size());
}

// The table's columns, in their order.
constexpr std::array<TableColumn<ProgramRow>, 13> program_columns{{
    {"program", Align::left, [](const ProgramRow& row) { return row.name; }},
    {"placement", Align::left,
     [](const ProgramRow& row) {
         return row.program->placement ? std::string(name_of(*row.program->placement)) : std::string();
     }},
    {"cpus", Align::left, [](const ProgramRow& row) { return row.program->cpus; }},
    {"ops/run", Align::right, [](const ProgramRow& row) { return std::to_string(row.program->ops_per_run); }},
    {names_of_figure(FigureKind::average_cycles).column, Align::right,
     [](const ProgramRow& row) {
         const std::optional<Spread>& average = row.program->aggregate.cycles_per_op;
         return average ? format_number(average->median, "%.0f") : "-";
     }},
    {names_of_figure(FigureKind::p50_cycles).column, Align::right,
     [](const ProgramRow& row) { return cycles(row, &DistributionSummary::p50); }},
    {"p99", Align::right, [](const ProgramRow& row) { return cycles(row, &DistributionSummary::p99); }},
    {"p99.9", Align::right, [](const ProgramRow& row) { return cycles(row, &DistributionSummary::p99_9); }},
    {"max", Align::right, [](const ProgramRow& row) { return cycles(row, &DistributionSummary::max); }},
    {"ns/op", Align::right,
     [](const ProgramRow& row) {
         // May be an A/B median, while the percentile columns read the pooled distribution, so the
         // figures in one row can differ in origin.
         const auto figure = operation_figure(*row.report, *row.program);
         return figure ? one_decimal(figure->ns) : "-";
     }},
    {"p99 ns", Align::right,
     [](const ProgramRow& row) {
         // Converted here from the pooled cycles: a p99 of 5000 cycles at 25,000,000 cycles per
         // second prints as 200000.0.
         const std::optional<DistributionSummary>& pooled = row.program->aggregate.distribution;
         return pooled ? one_decimal(static_cast<double>(pooled->p99) * 1e9 /
                                     static_cast<double>(row.report->machine.cycles_per_second))
                       : "-";
     }},
    {"eval s", Align::right,
     [](const ProgramRow& row) {
         // Four significant digits rather than fixed decimals, so short evaluation times stay
         // readable: 0.0123456 becomes 0.01235.
         const std::optional<Spread>& seconds = row.program->aggregate.evaluation_seconds;
         return seconds ? format_number(seconds->median, "%.4g") : "-";
     }},
    {"status", Align::left, status},
}};

// The columns of the traces' table; a row for each program with a counted traced run.
constexpr std::array<TableColumn<ProgramRow>, 4> trace_columns{{
    {"traced", Align::left, [](const ProgramRow& row) { return row.name; }},
    {"events", Align::right,
     [](const ProgramRow& row) {
         // Takes the first successful run with a trace, so the event count is that one run's,
         // while the two columns after it come from the aggregate. The result is used without a
         // check against end(), which relies on traced() having admitted the row.
         const auto traced = std::find_if(row.program->runs.begin(), row.program->runs.end(),
                                          [](const RunRecord& run) { return run.failure.empty() && run.trace; });
         return std::to_string(traced->trace->length);
     }},
    {"holder changes (median)", Align::right,
     [](const ProgramRow& row) { return format_number(row.program->aggregate.trace_holder_changes->median, "%.0f"); }},
    {"longest run of one mark (max)", Align::right,
     [](const ProgramRow& row) { return format_number(row.program->aggregate.trace_longest_run->max, "%.0f"); }},
}};

// Guards the trace columns, which dereference the run found and both aggregate spreads unchecked.
// A column that reads another optional needs its condition added here.
bool traced(const ProgramReport& program)
{
    const bool counted_trace = std::any_of(program.runs.begin(), program.runs.end(),
                                           [](const RunRecord& run) { return run.failure.empty() && run.trace; });
    return counted_trace && program.aggregate.trace_holder_changes && program.aggregate.trace_longest_run;
}

// The order of the parts matters in Markdown, where the blank lines between them separate lists
// from tables.
std::string report_text(const SuiteReport& report, TableStyle style)
{
    std::vector<ProgramRow> programs, traced_programs;
    for (const ProgramReport& program : report.programs) {
        const bool has_trace = traced(program);
        programs.push_back({&report, &program, record_name(report, program)});
        if (has_trace) {
            // Copies the row just added, so the name is built once and reads the same in both
            // tables.
            traced_programs.push_back(programs.back());
        }
    }
    std::string text = column_table<ProgramRow>(program_columns, programs, style);
    // A Markdown list begins after a blank line.
    text += style == TableStyle::markdown ? "\n" : "";
    for (const std::string& note : table_notes(report)) {
        text += note_line(note, style);
    }
    // Left out entirely when no program qualifies, so an untraced report shows no empty second
    // table.
    if (!traced_programs.empty()) {
        text += '\n';
        text += column_table<ProgramRow>(trace_columns, traced_programs, style);
    }
    // The blank line sets the warnings apart from whatever came before, be it notes or the table
    // of traces.
    if (!report.warnings.empty()) {
        text += "\n";
        for (const std::string& warning : report.warnings) {
            text += note_line(warning, style);
        }
    }
    return text;
}

} // namespace

std::string report_table(const SuiteReport& report)
{
    // Has no header lines, unlike the Markdown form.
    return report_text(report, TableStyle::terminal);
}

std::string report_markdown(const SuiteReport& report)
{
    // Each header line is written as a note, in the same style as the notes under the table.
    std::string header;
    for (const std::string& line : report_header_lines(report)) {
        header += note_line(line, TableStyle::markdown);
    }
    // A Markdown table begins after a blank line.
    return header + "\n" + report_text(report, TableStyle::markdown);
}
