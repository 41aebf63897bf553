// rtsuite: run the suite's benchmark programs several times and show what the services cost.
//
//   rtsuite run [PROGRAM...] [--repeat N] [--ops N] [--trace] [--json FILE] [--svg FILE]
//               [--bin DIR] [--time-limit SECONDS]
//
// Prints one table (cycles and nanoseconds per operation, min / median / max over every result
// line of every run); exits with 0 only when every run succeeded.
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "catalogue.h"
#include "program_directory.h"
#include "report_json.h"
#include "report_svg.h"
#include "report_table.h"
#include "suite_run.h"

namespace {

// The directory this executable lies in: the programs are built beside it.
std::string own_directory()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

// Write text to a file, or say which file could not be written.
bool write_file(const std::string& path, const std::string& text)
{
    std::ofstream file(path);
    file << text;
    file.close();
    if (!file) {
        std::cerr << "rtsuite: cannot write " << path << '\n';
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    CLI::App app{"Run the suite's benchmark programs and show what each operation costs"};
    app.require_subcommand(1);
    CLI::App* run = app.add_subcommand("run", "run the benchmark programs and print the table");

    std::vector<std::string> names;
    std::vector<std::string> known;
    for (const BenchmarkProgram& program : benchmark_programs()) {
        known.emplace_back(program.name);
    }
    run->add_option("PROGRAM", names, "programs to run (default: all)")->check(CLI::IsMember(known));
    int repeat = 5;
    run->add_option("--repeat", repeat, "runs of each program")->check(CLI::Range(1, 1000));
    std::optional<int> ops;
    run->add_option("--ops", ops, "operations per run (-n, or the list programs' item count)")->check(CLI::Range(1, INT_MAX));
    bool trace = false;
    run->add_flag("--trace", trace, "record the traces of the programs that have one and summarise them");
    std::string json_path;
    run->add_option("--json", json_path, "write every raw line, figure and command line as JSON");
    std::string svg_path;
    run->add_option("--svg", svg_path, "write a bar chart of nanoseconds per operation");
    std::string bin_dir = default_program_directory(own_directory());
    run->add_option("--bin", bin_dir, "directory holding the programs (default: beside rtsuite)")->check(CLI::ExistingDirectory);
    double time_limit = 300;
    run->add_option("--time-limit", time_limit, "seconds one run may take before it is killed")->check(CLI::Range(0.1, 86400.0));

    CLI11_PARSE(app, argc, argv);

    SuiteSettings settings;
    for (const BenchmarkProgram& program : benchmark_programs()) {
        if (names.empty() || std::find(names.begin(), names.end(), program.name) != names.end()) {
            settings.programs.push_back(&program);
        }
    }
    settings.repeat = repeat;
    settings.ops = ops;
    settings.trace = trace;
    settings.bin_dir = bin_dir;
    settings.time_limit = std::chrono::milliseconds(static_cast<long long>(time_limit * 1000));
    settings.show_progress = isatty(STDERR_FILENO) == 1;

    const SuiteReport report = run_suite(settings);
    std::cout << report_table(report) << std::flush;
    bool written = true;
    if (!json_path.empty()) {
        written = write_file(json_path, report_to_json(report)) && written;
    }
    if (!svg_path.empty()) {
        written = write_file(svg_path, report_svg(report)) && written;
    }
    return report.all_succeeded && written ? 0 : 1;
}
