// rtsuite's commands as rows: each row's definition gives its subcommand's options, and the usage
// lines under --help are written from them, so that an option added is an option shown.
#include <gtest/gtest.h>

#include <string>

#include "command_table.h"
#include "usage_lines.h"

namespace {

// app with every command of the table defined on it, as main defines them.
void define_every_command(CLI::App& app)
{
    const CommandContext context{"/nonexistent", {"rtsuite"}};
    for (const CommandRow& row : command_table()) {
        CLI::App* command = app.add_subcommand(std::string(row.name), std::string(row.summary));
        const DefinedCommand defined = row.define(*command, context);
        EXPECT_TRUE(defined.run) << row.name;
    }
}

TEST(CommandTable, EachRowsUsageLineShowsTheOptionsItsDefinitionAdded)
{
    CLI::App app;
    define_every_command(app);
    const struct {
        const char* command;
        std::string usage;
    } cases[] = {
        {"export", "rtsuite export --format table|markdown|json|svg|gbench|lava RUN"},
        {"compare", "rtsuite compare [FILES...] [--alpha NUMBER] [--threshold NUMBER] [--drift NUMBER] "
                    "[--match placement|name] [--markdown] [--json FILE]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(usage_line(*app.get_subcommand(c.command)), c.usage);
    }
    const std::string run = usage_line(*app.get_subcommand("run"));
    for (const char* shown : {"rtsuite run [PROGRAM...] [--repeat N] ", " [--explain[=K]] ", " [--cpus LIST] ",
                              " [--markdown FILE] [--json FILE] [--svg FILE] [--gbench-json FILE]"}) {
        EXPECT_NE(run.find(shown), std::string::npos) << shown << " in " << run;
    }
    // ab's refusals of run's options are no part of its usage.
    const std::string ab = usage_line(*app.get_subcommand("ab"));
    EXPECT_TRUE(ab.starts_with("rtsuite ab [PROGRAM...] --base OPTIONS --new OPTIONS ")) << ab;
    for (const char* refused : {"--repeat", "--order", "--markdown", "--svg", "--gbench-json"}) {
        EXPECT_EQ(ab.find(refused), std::string::npos) << refused << " in " << ab;
    }
    EXPECT_NE(ab.find(" [--json FILE] "), std::string::npos) << ab;
}

TEST(CommandTable, TheUsageLinesListEveryRowInItsOrder)
{
    CLI::App app;
    define_every_command(app);
    std::string expected = "Usage of each command:\n";
    for (const CommandRow& row : command_table()) {
        expected += "  " + usage_line(*app.get_subcommand(std::string(row.name))) + "\n";
    }
    EXPECT_EQ(usage_lines(app), expected);
}

} // namespace
