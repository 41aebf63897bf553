#include "report_table.h"

#include <algorithm>
#include <vector>

#include "aggregate.h"
#include "text_table.h"

namespace {

std::string format_status(const ProgramReport& program)
{
    const int failed = failed_runs(program);
    if (failed == 0) {
        return "ok";
    }
    return "FAILED " + std::to_string(failed) + " of " + std::to_string(program.runs.size());
}

std::string one_line(const std::string& text)
{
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
    const double nanoseconds_per_cycle = 1e9 / static_cast<double>(report.machine.cycles_per_second);
    std::vector<TableRow> rows = {{"program", "placement", "cpus", "ops/run", "avg", "p50", "p99", "p99.9", "max",
                                   "ns/op", "p99 ns", "eval s", "status"}};
    for (const ProgramReport& program : report.programs) {
        const ProgramAggregate& figures = program.aggregate;
        const std::optional<DistributionSummary>& pooled = figures.distribution;
        const auto cycles = [&](std::uint64_t DistributionSummary::*field) {
            return pooled ? std::to_string((*pooled).*field) : "-";
        };
        std::string ns_per_op = "-";
        if (pooled) {
            ns_per_op = format_number(static_cast<double>(pooled->p50) * nanoseconds_per_cycle, "%.1f");
        } else if (figures.ns_per_op) {
            ns_per_op = format_number(figures.ns_per_op->median, "%.1f");
        }
        rows.push_back({program.name, program.placement, program.cpus, std::to_string(program.ops_per_run),
                        figures.cycles_per_op ? format_number(figures.cycles_per_op->median, "%.0f") : "-",
                        cycles(&DistributionSummary::p50), cycles(&DistributionSummary::p99),
                        cycles(&DistributionSummary::p99_9), cycles(&DistributionSummary::max), ns_per_op,
                        pooled ? format_number(static_cast<double>(pooled->p99) * nanoseconds_per_cycle, "%.1f") : "-",
                        figures.evaluation_seconds ? format_number(figures.evaluation_seconds->median, "%.4g") : "-",
                        format_status(program)});
    }
    std::vector<Align> alignments(rows.front().size(), Align::right);
    alignments[0] = alignments[1] = alignments[2] = alignments.back() = Align::left;
    std::string text = padded_table(rows, alignments);
    text += "cycles: avg is the programs' own, p50 to max pool every operation of every run; ns/op is the p50, else avg\n";
    if (report.priority) {
        text += "every program ran under SCHED_FIFO at priority " + std::to_string(*report.priority) + "\n";
    }

    for (const ProgramReport& program : report.programs) {
        for (size_t i = 0; i < program.runs.size(); ++i) {
            const RunRecord& run = program.runs[i];
            if (!run.failure.empty()) {
                text += program.name + " run " + std::to_string(i + 1) + ": " + run.failure;
                text += run.err.empty() ? "\n" : "; standard error: " + one_line(run.err) + "\n";
            }
        }
    }

    std::vector<TableRow> traces = {{"traced", "events", "holder changes (median)", "longest run of one mark (max)"}};
    for (const ProgramReport& program : report.programs) {
        const ProgramAggregate& figures = program.aggregate;
        const auto traced = std::find_if(program.runs.begin(), program.runs.end(),
                                         [](const RunRecord& run) { return run.failure.empty() && run.trace; });
        if (traced != program.runs.end() && figures.trace_holder_changes && figures.trace_longest_run) {
            traces.push_back({program.name, std::to_string(traced->trace->length),
                              format_number(figures.trace_holder_changes->median, "%.0f"),
                              format_number(figures.trace_longest_run->max, "%.0f")});
        }
    }
    if (traces.size() > 1) {
        text += "\n" + padded_table(traces, {Align::left, Align::right, Align::right, Align::right});
    }
    if (!report.warnings.empty()) {
        text += "\n";
        for (const std::string& warning : report.warnings) {
            text += warning + "\n";
        }
    }
    return text;
}
