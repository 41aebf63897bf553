/*
 * Writes test cases as lines of name, pass or fail, and a measurement where there is one. Each
 * program is judged once, and that verdict goes on the line of its main figure and, with a pooled
 * distribution, on those of its p99 and maximum.
 */
#include "lava_cases.h"

#include <cstdint>

#include "aggregate.h"
#include "number_text.h"
#include "operation_figure.h"
#include "text_table.h"
#include "value_names.h"

namespace {

std::string case_line(const std::string& name, bool passed, const std::optional<double>& nanoseconds)
{
    std::string line = name + (passed ? " pass" : " fail");
    if (nanoseconds) {
        line += " " + format_number(*nanoseconds, "%.1f") + " ns";
    }
    return line + "\n";
}

} // namespace

std::string report_lava_cases(const SuiteReport& report)
{
    const double nanoseconds_per_cycle = 1e9 / static_cast<double>(report.machine.cycles_per_second);
    std::string text;
    for (const ProgramReport& program : report.programs) {
        // The side is part of the name so that the two sides of one program remain separate cases.
        const std::string name = program.side ? program.name + "-" + std::string(name_of(*program.side)) : program.name;
        // An empty list has no failed runs, so it is ruled out explicitly or it would pass.
        const bool passed = !program.runs.empty() && failed_runs(program) == 0 && !program.sizing_failure;
        const std::optional<OperationFigure> figure = operation_figure(report, program);
        if (!figure) {
            // Without a figure the case fails whatever the runs reported, and has no tail lines.
            text += case_line(name, false, std::nullopt);
            continue;
        }
        text += case_line(name, passed, figure->ns);
        if (const auto& pooled = program.aggregate.distribution) {
            const auto nanoseconds = [&](std::uint64_t cycles) {
                return static_cast<double>(cycles) * nanoseconds_per_cycle;
            };
            text += case_line(name + "-p99", passed, nanoseconds(pooled->p99));
            text += case_line(name + "-max", passed, nanoseconds(pooled->max));
        }
    }
    return text;
}
