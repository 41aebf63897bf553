/*
 * Puts the run files of several machines into one fleet report, prints it as a table and writes
 * the same report to the files asked for. Output files are opened first, then the inputs are read
 * and combined, so a refusal in either step leaves out untouched. Only a failed write can be
 * reported after the table is printed.
 */
#include "report_command.h"

#include <memory>

#include "command_failure.h"
#include "fleet_svg.h"
#include "fleet_table.h"
#include "output_file.h"
#include "run_file.h"
#include "step_failure.h"

namespace {

// The file of rtsuite run at path; an A/B session's file is refused, its sides being one machine's.
SuiteReport read_run_of_one_machine(const std::string& path)
{
    SuiteReport file = read_run_file(path);
    if (file.session) {
        throw StepFailure(path + ": an A/B session's file, whose two sides ran on one machine (rtsuite compare " +
                          path + " judges them)");
    }
    return file;
}

} // namespace

DefinedCommand define_report_command(CLI::App& command, const CommandContext&)
{
    // The returned function holds a share, which keeps the strings CLI11 writes into alive until
    // the command runs.
    const auto arguments = std::make_shared<ReportArguments>();
    command.add_option("FILE", arguments->paths, "run files of rtsuite run, from any number of machines")
        ->required();
    command
        .add_option("--baseline", arguments->baseline,
                    "the machine (its label, else \"host kernel\") the ratios are to (default: the first)")
        ->option_text("NAME");
    command.add_option("--markdown", arguments->markdown_path, "write the same report in GitHub-flavoured Markdown")
        ->option_text("FILE");
    command.add_option("--svg", arguments->svg_path, "write the same report as an SVG bar chart")
        ->option_text("FILE");
    return {[arguments](std::ostream& out, std::ostream& err) { return report_fleet(*arguments, out, err); }};
}

int report_fleet(const ReportArguments& arguments, std::ostream& out, std::ostream& err)
{
    std::vector<SuiteReport> files;
    FleetReport report;
    // Each stays closed unless its option was given, and is_open below decides by that what to
    // write.
    OutputFile markdown, svg;
    try {
        // Before the files are read: a path that cannot be written is refused first.
        if (!arguments.markdown_path.empty()) {
            markdown.open(arguments.markdown_path);
        }
        if (!arguments.svg_path.empty()) {
            svg.open(arguments.svg_path);
        }
        for (const std::string& path : arguments.paths) {
            // The first file refused ends the command, so no report is made from the rest.
            files.push_back(read_run_of_one_machine(path));
        }
        report = fleet_report(files, arguments.baseline);
    } catch (const StepFailure& failure) {
        return command_failed(err, "report", failure.what(), exit_refused);
    }
    // Flushed here so that the table is out before a failed write is reported on err.
    out << fleet_table(report, TableStyle::terminal) << std::flush;
    try {
        if (markdown.is_open()) {
            markdown.replace_content(fleet_table(report, TableStyle::markdown));
        }
        if (svg.is_open()) {
            svg.replace_content(fleet_svg(report));
        }
    } catch (const StepFailure& failure) {
        // A failed write takes precedence over exit_failed, and when the Markdown fails the SVG is
        // not tried.
        return command_failed(err, "report", failure.what(), exit_refused);
    }
    return report.any_failed ? exit_failed : 0;
}
