// The bash completion of rtsuite, sourced into a bash of its own and asked as bash asks it: that it
// is registered for rtsuite, and what it offers for a few prefixes of commands, options, choices,
// program names and files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_tree.h"
#include "program_run.h"

namespace {

const std::string completion = std::string(RTSUITE_SOURCE_DIR) + "/tools/bash-completion/rtsuite";

// Run a bash script with the completion sourced, in directory.
ProgramRun run_bash(const std::string& script, const std::string& directory)
{
    return run_program({"/bin/bash", "--norc", "--noprofile", "-c",
                        "cd \"$1\" && source \"$2\" && " + script, "bash", directory, completion});
}

// What the completion offers for the words typed after rtsuite, the last one being completed, one
// word a line in the order offered.
std::string offered(const std::vector<std::string>& typed, const std::string& directory)
{
    std::string words = "'" + program_path("rtsuite") + "'";
    for (const std::string& word : typed) {
        words += " '" + word + "'";
    }
    const ProgramRun run = run_bash("COMP_WORDS=(" + words + ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && _rtsuite && "
                                    "for word in \"${COMPREPLY[@]}\"; do echo \"$word\"; done",
                                    directory);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    return run.out;
}

TEST(CompletionTest, IsRegisteredForRtsuite)
{
    const FileTree directory;
    const ProgramRun run = run_bash("complete -p rtsuite", directory.root());
    EXPECT_EQ(run.out, "complete -F _rtsuite rtsuite\n") << run.err;
}

TEST(CompletionTest, OffersWhatEachPrefixCanBecome)
{
    const FileTree directory;
    directory.write("base.json", "{}");
    directory.write("notes.txt", "");
    directory.write("builds/bin/.keep", "");
    const struct {
        std::vector<std::string> typed;
        std::string offered;
    } cases[] = {
        {{"r"}, "run\nreport\n"},
        {{"rep"}, "report\n"},
        {{"report", "--b"}, "--baseline\n"},
        {{"e"}, "export\n"},
        {{"--v"}, "--version\n"},
        {{"run", "--pl"}, "--placement\n"},
        {{"run", "--placement", "s"}, "same\nspread\n"},
        {{"run", "--order", ""}, "interleaved\nsequential\n"},
        {{"run", "sem"}, "semlock\nsemnamed\nsemring\n"},
        {{"ab", "--b"}, "--base\n--budget\n--bin\n"},
        {{"ab", "mu"}, "mutexlock\n"},
        {{"compare", "--m"}, "--match\n--markdown\n"},
        {{"compare", "--match", ""}, "placement\nname\n"},
        {{"export", "--format", "g"}, "gbench\n"},
        // Numbers are the user's to type.
        {{"run", "--repeat", ""}, ""},
        // Files where a file is taken: run files to read, reports to write, a folder of programs.
        {{"compare", "b"}, "base.json\nbuilds\n"},
        {{"compare", "--markdown", "b"}, "base.json\nbuilds\n"},
        {{"export", "--format", "json", ""}, "base.json\nbuilds\n"},
        {{"report", "b"}, "base.json\nbuilds\n"},
        {{"run", "--json", "n"}, "notes.txt\n"},
        {{"run", "--bin", "builds/"}, "builds/bin\n"},
    };
    for (const auto& c : cases) {
        std::string typed;
        for (const std::string& word : c.typed) {
            typed += " '" + word + "'";
        }
        EXPECT_EQ(offered(c.typed, directory.root()), c.offered) << "rtsuite" << typed;
    }
}

} // namespace
