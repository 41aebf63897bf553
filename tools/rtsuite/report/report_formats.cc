/*
 * Holds the table that ties each format's name and option to its writer function, so callers can
 * list the formats or look one up and call its write pointer.
 */
#include "report_formats.h"

#include <array>

#include "gbench_json.h"
#include "lava_cases.h"
#include "named_rows.h"
#include "report_svg.h"
#include "report_table.h"
#include "run_file.h"

std::span<const ReportFormat> report_formats()
{
    // Static, because the returned span points into it. The size must match the rows: a larger one
    // would leave an empty row with a null writer.
    static constexpr std::array<ReportFormat, 6> formats{{
        {"table", "", "the table for the terminal", report_table},
        {"markdown", "--markdown", "write the table in GitHub-flavoured Markdown", report_markdown},
        {"json", "--json", "write every raw line, figure and command line as JSON", report_to_json},
        {"svg", "--svg", "write a bar chart of nanoseconds per operation and a percentile plot", report_svg},
        {"gbench", "--gbench-json", "write the results in Google Benchmark's JSON format", report_to_gbench_json},
        {"lava", "--lava-cases", "write LAVA test cases: a line each, name, pass or fail, and the figure in ns",
         report_lava_cases},
    }};
    return formats;
}

const ReportFormat* find_report_format(std::string_view name)
{
    return find_named(report_formats(), name);
}
