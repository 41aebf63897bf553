// rtsuite: run the suite's benchmark programs several times and show what the services cost.
//
//   rtsuite run [PROGRAM...] [--repeat N] [--ops N | --min-time SECONDS] [--placement same|spread|free]
//               [--cpus LIST] [--priority N] [--trace] [--no-distribution] [--json FILE] [--svg FILE]
//               [--gbench-json FILE] [--bin DIR] [--time-limit SECONDS]
//   rtsuite compare BASE.json NEW.json [--alpha P] [--threshold PERCENT] [--markdown] [--json FILE]
//   rtsuite export --format gbench RUN.json
//
// run prints one table (cycles and nanoseconds per operation, min / median / max over every result
// line of every run) and exits with 0 only when every run succeeded, 1 otherwise; compare prints
// which programs became faster or slower and exits with 1 when one became slower. A usage error
// ends either with status 2.
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

#include "catalogue.h"
#include "cpu_list.h"
#include "fifo_priority.h"
#include "gbench_json.h"
#include "output_file.h"
#include "processor_placement.h"
#include "program_directory.h"
#include "run_file.h"
#include "report_svg.h"
#include "report_table.h"
#include "comparison.h"
#include "suite_run.h"

namespace {

// Command-line tools end a usage error with status 2; CLI11's own codes are its internal numbers.
constexpr int usage_error_status = 2;

// The directory this executable lies in: the programs are built beside it.
std::string own_directory()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

// A report file asked for on the command line, opened before the run.
struct ReportFile {
    std::string path;
    OutputFile file;
};

// Open every report file that was asked for; false, after saying which and why, when one cannot be written.
bool open_report_files(std::initializer_list<ReportFile*> files)
{
    for (ReportFile* report : files) {
        if (!report->path.empty() && !report->file.open(report->path)) {
            std::cerr << "rtsuite: cannot write " << report->path << ": " << std::strerror(errno) << '\n';
            return false;
        }
    }
    return true;
}

// Write text into a report file that was asked for; false, after saying which and why, when that fails.
bool write_report_file(ReportFile& report, const std::string& text)
{
    if (report.path.empty()) {
        return true;
    }
    if (!report.file.replace_content(text)) {
        std::cerr << "rtsuite: cannot write " << report.path << ": " << std::strerror(errno) << '\n';
        return false;
    }
    return true;
}

// The processors to choose from: --cpus, else this process's mask. False, after saying why, when
// they cannot be had.
bool settle_processors(SuiteSettings& settings, const std::string& cpus_text)
{
    settings.cpus = allowed_processors();
    if (settings.cpus.empty()) {
        std::cerr << "rtsuite: cannot read this process's affinity mask: " << std::strerror(errno) << '\n';
        return false;
    }
    if (!cpus_text.empty()) {
        const std::vector<int> requested = parse_cpu_list(cpus_text).cpus;
        if (const auto refusal = cpus_refusal(requested, settings.cpus)) {
            std::cerr << "rtsuite: --cpus " << cpus_text << ": " << *refusal << '\n';
            return false;
        }
        settings.cpus = requested;
    }
    return true;
}

// The SCHED_FIFO priority asked for, tried before anything runs. False, after saying why, when it
// cannot be had.
bool settle_priority(SuiteSettings& settings, std::optional<int> priority)
{
    if (priority) {
        if (const auto refusal = fifo_priority_refusal(*priority)) {
            std::cerr << "rtsuite: --priority " << *priority << ": " << *refusal << '\n';
            return false;
        }
        settings.priority = priority;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    CLI::App app{"Run the suite's benchmark programs and show what each operation costs"};
    app.require_subcommand(1);
    CLI::App* run = app.add_subcommand("run", "run the benchmark programs and print the table");

    SuiteSettings settings;
    settings.bin_dir = default_program_directory(own_directory());
    std::vector<std::string> names;
    std::vector<std::string> known;
    for (const BenchmarkProgram& program : benchmark_programs()) {
        known.emplace_back(program.name);
    }
    ReportFile json;
    ReportFile svg;
    ReportFile gbench_json;
    run->add_option("PROGRAM", names, "programs to run (default: all)")->check(CLI::IsMember(known));
    run->add_option("--repeat", settings.repeat, "runs of each program")->capture_default_str()->check(CLI::Range(1, 1000));
    run->add_option("--ops", settings.ops, "operations per run (-n, or the list programs' item count)")
        ->check(CLI::Range(1, INT_MAX));
    run->add_option("--min-time", settings.min_time_seconds,
                    "seconds of counter time each measuring thread's span lasts at least, without --ops")
        ->capture_default_str()
        ->check(CLI::Range(0.001, 3600.0));
    run->add_flag("--trace", settings.trace, "record the traces of the programs that have one and summarise them");
    bool no_distribution = false;
    run->add_flag("--no-distribution", no_distribution,
                  "run the cycle-measuring programs without -H, so with their averages only");
    std::string placement_text;
    run->add_option("--placement", placement_text, "same, spread or free for every cycle-measuring program "
                                                   "(default: each program's own)")
        ->check(CLI::IsMember({"same", "spread", "free"}));
    std::string cpus_text;
    run->add_option("--cpus", cpus_text, "processors to use, in taskset's list syntax (default: this process's own)")
        ->check([](const std::string& text) { return parse_cpu_list(text).error; });
    std::optional<int> priority;
    run->add_option("--priority", priority, "run the programs under SCHED_FIFO at this priority");
    run->add_option("--json", json.path, "write every raw line, figure and command line as JSON");
    run->add_option("--svg", svg.path, "write a bar chart of nanoseconds per operation and a percentile plot");
    run->add_option("--gbench-json", gbench_json.path, "write the results in Google Benchmark's JSON format");
    run->add_option("--bin", settings.bin_dir,
                    "directory holding the programs (default: beside rtsuite, or its ../lib/rtsuite/bin)")
        ->check(CLI::ExistingDirectory);
    run->add_option("--time-limit", settings.time_limit_seconds, "seconds one run may take before it is killed")
        ->capture_default_str()
        ->check(CLI::Range(0.1, 86400.0));

    CLI::App* compare = app.add_subcommand("compare", "compare two files written by run --json, program by program");
    CompareSettings comparison;
    compare->add_option("BASE", comparison.base_path, "the earlier run's JSON")->required();
    compare->add_option("NEW", comparison.new_path, "the later run's JSON")->required();
    compare->add_option("--alpha", comparison.alpha, "significance level of the U test")->capture_default_str();
    compare->add_option("--threshold", comparison.threshold_percent, "smallest change in percent that counts")
        ->capture_default_str();
    compare->add_flag("--markdown", comparison.markdown, "print the table as GitHub-flavoured Markdown");
    compare->add_option("--json", comparison.json_path, "also write the comparison as JSON");

    CLI::App* export_command = app.add_subcommand("export", "write a file of run --json in another format");
    std::string export_format;
    std::string export_path;
    export_command->add_option("--format", export_format, "the format: gbench (Google Benchmark's JSON)")
        ->required()
        ->check(CLI::IsMember({"gbench"}));
    export_command->add_option("RUN", export_path, "the run's JSON")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? 0 : usage_error_status;
    }

    if (compare->parsed()) {
        return compare_runs(comparison, std::cout, std::cerr);
    }
    if (export_command->parsed()) {
        return export_gbench(export_path, std::cout, std::cerr);
    }

    for (const BenchmarkProgram& program : benchmark_programs()) {
        if (names.empty() || std::find(names.begin(), names.end(), program.name) != names.end()) {
            settings.programs.push_back(&program);
        }
    }
    settings.show_progress = isatty(STDERR_FILENO) == 1;
    settings.distribution = !no_distribution;
    if (!placement_text.empty()) {
        settings.placement = placement_from_name(placement_text);
    }
    if (!settle_processors(settings, cpus_text) || !settle_priority(settings, priority) ||
        !open_report_files({&json, &svg, &gbench_json})) {
        return 1;
    }

    const SuiteReport report = run_suite(settings);
    std::cout << report_table(report) << std::flush;
    const bool json_written = write_report_file(json, report_to_json(report));
    const bool svg_written = write_report_file(svg, report_svg(report));
    const bool gbench_written = write_report_file(gbench_json, report_to_gbench_json(report));
    return report.all_succeeded && json_written && svg_written && gbench_written ? 0 : 1;
}
