/*
 * Reads a saved run file and prints it on out in the format the command line names. The options
 * are declared first and the file is read only when the returned function is called.
 */
#include "export_command.h"

#include <memory>

#include "command_failure.h"
#include "report_formats.h"
#include "run_file.h"
#include "step_failure.h"

void add_export_options(CLI::App& command, ExportArguments& arguments)
{
    std::vector<std::string> names;
    for (const ReportFormat& format : report_formats()) {
        names.emplace_back(format.name);
    }
    command.add_option("--format", arguments.format, "the report format to write it in (table: as run prints it)")
        ->required()
        ->check(CLI::IsMember(names));
    command.add_option("RUN", arguments.run_path, "the run's JSON")->required();
}

DefinedCommand define_export_command(CLI::App& command, const CommandContext&)
{
    // Shared with the returned function because CLI11 fills it after this function has returned.
    const auto arguments = std::make_shared<ExportArguments>();
    add_export_options(command, *arguments);
    return {[arguments](std::ostream& out, std::ostream& err) { return export_run_file(*arguments, out, err); }};
}

int export_run_file(const ExportArguments& arguments, std::ostream& out, std::ostream& err)
{
    try {
        // The lookup is dereferenced untested: the check on --format admits only listed names, so
        // another caller must pass one too.
        out << find_report_format(arguments.format)->write(read_run_file(arguments.run_path));
        return 0;
    } catch (const StepFailure& failure) {
        return command_failed(err, "export", failure.what(), exit_refused);
    }
}
