// The report options of the commands that write a suite report to files (--json, --markdown,
// --svg, --gbench-json), set up one way for each: an option per report format the command writes,
// each file opened before the first run and written after the last.
#pragma once

#include <CLI/CLI.hpp>

#include <map>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output_file.h"
#include "report_formats.h"

// The files asked for, by format name.
using ReportPaths = std::map<std::string, std::string, std::less<>>;

// Add to command the option of each format that has one (each as the format's row names it), or
// of those named in only, read into paths.
void add_report_options(CLI::App& command, ReportPaths& paths, std::span<const std::string_view> only = {});

// A report file asked for, opened.
struct ReportFile {
    const ReportFormat* format;
    OutputFile file;
};

// Every file asked for, opened (throws StepFailure at one that cannot be), in the order of the formats.
std::vector<ReportFile> open_report_files(const ReportPaths& paths);

// Write the report into each file; a file that cannot be written is said on err as command's
// failure. Returns status, or failure_status once one could not be written.
int write_report_files(std::vector<ReportFile>& files, const SuiteReport& report, std::string_view command, int status,
                       int failure_status, std::ostream& err);
