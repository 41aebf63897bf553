/*
 * Registers the export subcommand and carries it out by reading a saved run and passing it to the
 * chosen report format's writer. Parsing has to come first, since it fills the ExportArguments
 * that the export reads.
 */
#include "export_command.h"

#include "command_failure.h"
#include "report_formats.h"
#include "run_file.h"
#include "step_failure.h"

CLI::App* add_export_command(CLI::App& app, ExportArguments& arguments)
{
    CLI::App* command = app.add_subcommand("export", "write a file of run --json in another format");
    std::vector<std::string> names;
    for (const ReportFormat& format : report_formats()) {
        names.emplace_back(format.name);
    }
    // IsMember admits registered names only, which is why export_run_file dereferences the format
    // it looks up without a null test.
    command->add_option("--format", arguments.format, "the report format to write it in (table: as run prints it)")
        ->required()
        ->check(CLI::IsMember(names));
    command->add_option("RUN", arguments.run_path, "the run's JSON")->required();
    return command;
}

int export_run_file(const ExportArguments& arguments, std::ostream& out, std::ostream& err)
{
    try {
        // The run is read before anything is printed, so a StepFailure from reading leaves out
        // untouched.
        out << find_report_format(arguments.format)->write(read_run_file(arguments.run_path));
        return 0;
    } catch (const StepFailure& failure) {
        return command_failed(err, "export", failure.what(), exit_refused);
    }
}
