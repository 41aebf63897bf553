#include "report_command.h"

#include <memory>

#include "command_failure.h"
#include "fleet_table.h"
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
    const auto arguments = std::make_shared<ReportArguments>();
    command.add_option("FILE", arguments->paths, "run files of rtsuite run, from any number of machines")
        ->required();
    command
        .add_option("--baseline", arguments->baseline,
                    "the machine (its label, else \"host kernel\") the ratios are to (default: the first)")
        ->option_text("NAME");
    return {[arguments](std::ostream& out, std::ostream& err) { return report_fleet(*arguments, out, err); }};
}

int report_fleet(const ReportArguments& arguments, std::ostream& out, std::ostream& err)
{
    std::vector<SuiteReport> files;
    FleetReport report;
    try {
        for (const std::string& path : arguments.paths) {
            files.push_back(read_run_of_one_machine(path));
        }
        report = fleet_report(files, arguments.baseline);
    } catch (const StepFailure& failure) {
        return command_failed(err, "report", failure.what(), exit_refused);
    }
    out << fleet_table(report, TableStyle::terminal) << std::flush;
    return report.any_failed ? exit_failed : 0;
}
