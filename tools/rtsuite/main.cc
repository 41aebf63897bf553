// rtsuite: run the suite's benchmark programs several times and show what the services cost.
// Its commands are the rows of commands/command_table.cc; `rtsuite --help` lists them with the
// usage line of each, and `rtsuite COMMAND --help` explains every option.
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

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>

#include "build_version.h"
#include "command_table.h"
#include "program_directory.h"
#include "usage_error.h"
#include "usage_lines.h"

int main(int argc, char* argv[])
{
    CLI::App app{"Run the suite's benchmark programs and show what each operation costs"};
    app.require_subcommand(1);
    app.set_version_flag("-V,--version", std::string("rtsuite ") + rtsuite_version);
    // The programs are built beside this executable, or installed relative to it.
    const std::string own_directory = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    const CommandContext context{default_program_directory(own_directory), {argv, argv + argc}};
    std::map<const CLI::App*, DefinedCommand> commands;
    for (const CommandRow& row : command_table()) {
        CLI::App* command = app.add_subcommand(std::string(row.name), std::string(row.summary));
        commands[command] = row.define(*command, context);
    }
    app.footer(usage_lines(app));
    int arranged = argc;
    for (const auto& [command, defined] : commands) {
        if (defined.arrange) {
            arranged = std::min(arranged, defined.arrange(argc, argv));
        }
    }
    try {
        app.parse(arranged, argv);
    } catch (const CLI::ParseError& error) {
        return end_stopped_command_line(app, error, std::cout, std::cerr);
    }
    // require_subcommand: one of them was parsed.
    for (const auto& [command, defined] : commands) {
        if (command->parsed()) {
            return defined.run(std::cout, std::cerr);
        }
    }
    return 0;
}
