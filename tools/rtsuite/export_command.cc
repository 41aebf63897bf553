#include "export_command.h"

#include <nlohmann/json.hpp>

#include "command_failure.h"
#include "report_formats.h"
#include "report_schema.h"
#include "run_file.h"
#include "text_file.h"

CLI::App* add_export_command(CLI::App& app, ExportArguments& arguments)
{
    CLI::App* command = app.add_subcommand("export", "write a file of run --json in another format");
    std::vector<std::string> names;
    std::string listed;
    for (const ReportFormat& format : report_formats()) {
        names.emplace_back(format.name);
        listed += (listed.empty() ? "" : ", ") + std::string(format.name);
    }
    command->add_option("--format", arguments.format, "the format: " + listed)->required()->check(CLI::IsMember(names));
    command->add_option("RUN", arguments.run_path, "the run's JSON")->required();
    return command;
}

int export_run_file(const ExportArguments& arguments, std::ostream& out, std::ostream& err)
{
    using nlohmann::json;
    try {
        const std::string text = read_text_file(arguments.run_path);
        const json document = json::parse(text);
        if (document.contains("schema_version") && document["schema_version"] != report_schema_version) {
            return command_failed(err, "export",
                                  arguments.run_path + ": schema_version " + document["schema_version"].dump() +
                                      " is not the version this rtsuite reads (" + std::to_string(report_schema_version) +
                                      ")",
                                  exit_refused);
        }
        out << find_report_format(arguments.format)->write(report_from_json(text));
        return 0;
    } catch (const FileError& error) {
        return command_failed(err, "export", error.what(), exit_refused);
    } catch (const json::exception& error) {
        return command_failed(err, "export",
                              arguments.run_path + ": not a file written by rtsuite run --json: " + error.what(),
                              exit_refused);
    }
}
