/*
 * Declares one file option per report format, then opens the files asked for and later writes
 * them. The paths map, keyed by format name, links the first two steps.
 */
#include "report_options.h"

#include <algorithm>

#include "command_failure.h"
#include "step_failure.h"

void add_report_options(CLI::App& command, ReportPaths& paths, std::span<const std::string_view> only)
{
    for (const ReportFormat& format : report_formats()) {
        const bool named = only.empty() || std::find(only.begin(), only.end(), format.name) != only.end();
        if (!format.run_option.empty() && named) {
            // Indexing the map creates an empty path at once for CLI11 to fill; a std::map keeps
            // that reference valid as further entries are added.
            command
                .add_option(std::string(format.run_option), paths[std::string(format.name)],
                            std::string(format.description))
                ->option_text("FILE");
        }
    }
}

std::vector<ReportFile> open_report_files(const ReportPaths& paths)
{
    std::vector<ReportFile> files;
    for (const ReportFormat& format : report_formats()) {
        const auto path = paths.find(format.name);
        // An empty path means that the option was declared but not given.
        if (path == paths.end() || path->second.empty()) {
            continue;
        }
        files.push_back({&format, {}});
        files.back().file.open(path->second);
    }
    return files;
}

int write_report_files(std::vector<ReportFile>& files, const SuiteReport& report, std::string_view command, int status,
                       int failure_status, std::ostream& err)
{
    for (ReportFile& report_file : files) {
        try {
            report_file.file.replace_content(report_file.format->write(report));
        } catch (const StepFailure& failure) {
            // The loop goes on after a failure, so the other files are still written, and a later
            // success does not reset status.
            status = command_failed(err, command, failure.what(), failure_status);
        }
    }
    return status;
}
