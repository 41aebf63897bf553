// rtsuite: run the suite's benchmark programs several times and show what the services cost.
//
//   rtsuite run [PROGRAM...] [--repeat N] [--ops N | --min-time SECONDS] [--placement same|spread|free]
//               [--cpus LIST] [--priority N] [--trace] [--no-distribution] [--markdown FILE] [--json FILE]
//               [--svg FILE] [--gbench-json FILE] [--bin DIR] [--time-limit SECONDS]
//               [--order interleaved|sequential] [--seed N] [--explain[=K]] [--explain-events default|full]
//   rtsuite compare BASE.json NEW.json [--alpha P] [--threshold PERCENT] [--drift PERCENT]
//                   [--match placement|name] [--markdown] [--json FILE]
//   rtsuite compare [OPTIONS] BASE.json... -- NEW.json...
//   rtsuite compare AB.json [--markdown]
//   rtsuite export --format table|markdown|json|svg|gbench RUN.json
//   rtsuite ab --base "RUN OPTIONS" --new "RUN OPTIONS" [PROGRAM...] [--pairs N | --budget SECONDS]
//              [--seed N] [--threshold PERCENT] [--json FILE]
//              [run's options for both sides, but --repeat, --order, --markdown, --svg, --gbench-json]
//   rtsuite --version | -V
//
// run prints one table (cycles and nanoseconds per operation, min / median / max over every result
// line of every run) and exits with 0 only when every run succeeded, 1 otherwise; compare prints
// which programs became faster or slower and exits with 1 when one became slower; export writes a
// run file in another format; ab runs two sides of the same programs in pairs, in a random order
// within each pair, and says per program whether new is slower, faster or the same as base (exit
// status 1 when one is slower). A usage error (named: "rtsuite run: unknown option --jsno; did you
// mean --json?", "rtsuite run: --repeat: abc is not a whole number from 1 to 1000"), a setting
// refused before any run, or an input file that cannot be read, ends any of them with status 2.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>

#include "ab_command.h"
#include "build_version.h"
#include "compare_command.h"
#include "export_command.h"
#include "program_directory.h"
#include "run_command.h"
#include "usage_error.h"

int main(int argc, char* argv[])
{
    CLI::App app{"Run the suite's benchmark programs and show what each operation costs"};
    app.require_subcommand(1);
    app.set_version_flag("-V,--version", std::string("rtsuite ") + rtsuite_version);
    // The programs are built beside this executable, or installed relative to it.
    const std::string own_directory = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    RunArguments run;
    CompareSettings compare;
    ExportArguments export_arguments;
    AbArguments ab;
    const CLI::App* run_command = add_run_command(app, run, default_program_directory(own_directory));
    const CLI::App* compare_command = add_compare_command(app, compare);
    const CLI::App* ab_command = add_ab_command(app, ab, default_program_directory(own_directory));
    add_export_command(app, export_arguments);
    run.command_line.assign(argv, argv + argc);
    ab.shared.command_line = run.command_line;
    try {
        app.parse(take_new_side(*compare_command, argc, argv, compare), argv);
    } catch (const CLI::ParseError& error) {
        return end_stopped_command_line(app, error, std::cout, std::cerr);
    }
    if (run_command->parsed()) {
        return run_suite_command(run, std::cout, std::cerr);
    }
    if (compare_command->parsed()) {
        return compare_runs(compare, std::cout, std::cerr);
    }
    if (ab_command->parsed()) {
        return run_ab_command(ab, std::cout, std::cerr);
    }
    // require_subcommand: export is the one left.
    return export_run_file(export_arguments, std::cout, std::cerr);
}
