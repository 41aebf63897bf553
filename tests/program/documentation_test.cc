// The documentation kept true to the code: each command's page names exactly the options its
// --help lists, each program's page exactly the letters of the program's option table, the map of
// the runner exactly its folders, and every example command line ("$ ..." in the README and in
// docs/) is accepted when it is run.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "file_tree.h"
#include "program_run.h"
#include "shell_words.h"

namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;

const fs::path sources = RTSUITE_SOURCE_DIR;

std::string read_file(const fs::path& path)
{
    std::ifstream file(path);
    EXPECT_TRUE(file) << "cannot read " << path;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string joined(const Names& names)
{
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : " ") + name;
    }
    return text.empty() ? "(none)" : text;
}

// The options a page documents: the names on the first line of each entry of its option lists,
// which begin the line with a dash ("-n lock_cycles", "-h, --help", "--explain[=K]").
Names page_options(const fs::path& page)
{
    static const std::regex entry_start("^--?[A-Za-z]");
    static const std::regex name("(^|, )(--?[A-Za-z][A-Za-z0-9-]*)");
    Names options;
    for (const std::string& line : split_lines(read_file(page))) {
        if (!std::regex_search(line, entry_start)) {
            continue;
        }
        for (std::sregex_iterator match(line.begin(), line.end(), name), end; match != end; ++match) {
            options.insert((*match)[2]);
        }
    }
    return options;
}

// The options that "rtsuite [COMMAND] --help" lists under "Options:" ("-h,--help", "--explain{10}").
Names help_options(const std::string& command)
{
    std::vector<std::string> arguments = {program_path("rtsuite")};
    if (!command.empty()) {
        arguments.push_back(command);
    }
    arguments.push_back("--help");
    const ProgramRun help = run_program(arguments);
    EXPECT_EQ(help.exit_status, 0) << help.err;
    static const std::regex first_field("^  (-[^ {]*)");
    Names options;
    bool in_options = false;
    for (const std::string& line : split_lines(help.out)) {
        if (line == "Options:") {
            in_options = true;
        } else if (line.empty()) {
            in_options = false;
        }
        std::smatch field;
        if (in_options && std::regex_search(line, field, first_field)) {
            std::istringstream names(field[1].str());
            for (std::string option; std::getline(names, option, ',');) {
                options.insert(option);
            }
        }
    }
    EXPECT_FALSE(options.empty()) << "no options in:\n" << help.out;
    return options;
}

// The letters of a program's option table, as "-x": every value_option, value_option_implying and
// flag_option in the files of its folder and in the suite's headers they include.
Names program_options(const std::string& folder)
{
    static const std::regex option_row("(value_option|value_option_implying|flag_option)\\('(.)'");
    static const std::regex include_line("#include \"([^\"]+)\"");
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(sources / "programs" / folder)) {
        files.push_back(entry.path());
    }
    Names seen;
    Names options;
    while (!files.empty()) {
        const fs::path file = files.back();
        files.pop_back();
        if (!seen.insert(file.string()).second) {
            continue;
        }
        const std::string text = read_file(file);
        for (std::sregex_iterator row(text.begin(), text.end(), option_row), end; row != end; ++row) {
            options.insert("-" + (*row)[2].str());
        }
        for (std::sregex_iterator include(text.begin(), text.end(), include_line), end; include != end; ++include) {
            for (const auto& program_folder : fs::directory_iterator(sources / "programs")) {
                if (fs::exists(program_folder.path() / (*include)[1].str())) {
                    files.push_back(program_folder.path() / (*include)[1].str());
                }
            }
        }
    }
    return options;
}

struct CommandPage {
    const char* command; // "" for rtsuite itself
    const char* page;
};

const CommandPage command_pages[] = {
    {"", "rtsuite.rst"},
    {"run", "rtsuite-run.rst"},
    {"ab", "rtsuite-ab.rst"},
    {"compare", "rtsuite-compare.rst"},
    {"export", "rtsuite-export.rst"},
    {"report", "rtsuite-report.rst"},
};

TEST(DocumentationTest, EachCommandsPageNamesTheOptionsOfItsHelp)
{
    for (const CommandPage& entry : command_pages) {
        EXPECT_EQ(joined(page_options(sources / "docs" / entry.page)), joined(help_options(entry.command)))
            << "docs/" << entry.page << " against rtsuite " << entry.command << " --help";
    }
}

struct ProgramPage {
    const char* page;   // under docs/programs/
    const char* folder; // under programs/
};

const ProgramPage program_pages[] = {
    {"semlock.rst", "semlock"},     {"semnamed.rst", "semnamed"}, {"mutexlock.rst", "mutexlock"},
    {"yieldtime.rst", "yieldtime"}, {"semring.rst", "semring"},   {"sigpong.rst", "sigpong"},
    {"prodcons.rst", "prodcons"},   {"listst.rst", "listst"},     {"listmt.rst", "listmt"},
    {"priobeat.rst", "priobeat"},   {"thrprint.rst", "thrprint"}, {"echocli.rst", "echocli"},
    {"echomgr.rst", "echomgr"},     {"wmng-watchdog.rst", "echomgr"},
};

TEST(DocumentationTest, EachProgramsPageNamesTheOptionsOfItsTable)
{
    for (const ProgramPage& entry : program_pages) {
        EXPECT_EQ(joined(page_options(sources / "docs/programs" / entry.page)), joined(program_options(entry.folder)))
            << "docs/programs/" << entry.page << " against the option table of programs/" << entry.folder;
    }
}

TEST(DocumentationTest, EveryProgramHasAPage)
{
    Names pages;
    for (const ProgramPage& entry : program_pages) {
        pages.insert(entry.page);
    }
    Names found;
    for (const auto& page : fs::directory_iterator(sources / "docs/programs")) {
        found.insert(page.path().filename().string());
    }
    EXPECT_EQ(joined(found), joined(pages));
}

// The folders that the map of the runner in docs/changing-the-code.rst names: the first column of
// the table under its "Layers" heading, as written ("tools/rtsuite/" for the runner's own folder,
// "report/" for one inside it).
Names mapped_runner_folders()
{
    static const std::regex folder_row("^   \\* - ``([^`]+)``$");
    const std::vector<std::string> lines = split_lines(read_file(sources / "docs/changing-the-code.rst"));
    Names folders;
    bool in_layers = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A section's heading is the line above a row of '='.
        const bool heading =
            i + 1 < lines.size() && !lines[i + 1].empty() && lines[i + 1].find_first_not_of('=') == std::string::npos;
        if (heading) {
            in_layers = lines[i] == "Layers";
        }
        std::smatch row;
        if (in_layers && std::regex_match(lines[i], row, folder_row)) {
            folders.insert(row[1]);
        }
    }
    return folders;
}

TEST(DocumentationTest, TheMapOfTheRunnerNamesEveryFolderOfItAndNoOther)
{
    Names folders = {"tools/rtsuite/"};
    for (const auto& entry : fs::directory_iterator(sources / "tools/rtsuite")) {
        if (entry.is_directory()) {
            folders.insert(entry.path().filename().string() + "/");
        }
    }
    EXPECT_EQ(joined(mapped_runner_folders()), joined(folders))
        << "the Layers table of docs/changing-the-code.rst against the folders of tools/rtsuite/";
}

// An example command line of the documentation, where it was found.
struct Example {
    std::string place;
    std::string line;
};

// Every "$ " line of the README and of the pages of docs/.
std::vector<Example> examples()
{
    std::vector<fs::path> files = {sources / "README.md"};
    for (const auto& entry : fs::recursive_directory_iterator(sources / "docs")) {
        if (entry.path().extension() == ".rst") {
            files.push_back(entry.path());
        }
    }
    std::vector<Example> found;
    for (const fs::path& file : files) {
        int number = 0;
        for (const std::string& line : split_lines(read_file(file))) {
            ++number;
            const std::size_t start = line.find_first_not_of(' ');
            if (start != std::string::npos && line.compare(start, 2, "$ ") == 0) {
                found.push_back({fs::relative(file, sources).string() + ":" + std::to_string(number), line.substr(start + 2)});
            }
        }
    }
    return found;
}

bool is_suite_program(const std::string& word)
{
    return !word.empty() && word.find('/') == std::string::npos && fs::is_regular_file(program_path(word));
}

// A scratch directory holding what the examples name: run files (a run file recorded by an
// earlier version, and an A/B session's file made here) and the OLD/bin and NEW/bin of two builds.
class ExampleDirectory {
public:
    ExampleDirectory()
    {
        fs::permissions(directory_.root(), fs::perms::all);
        const ProgramRun session = run_program({program_path("rtsuite"), "ab", "--base", "", "--new", "", "semlock",
                                                "--pairs", "6", "--ops", "1000", "--no-distribution", "--json",
                                                path("ab-session.json")});
        // Status 1 is also a side judged slower, which six pairs of one build can be by chance on a
        // loaded machine; the file is written all the same. A failed run would say so in its row.
        const bool judged_slower = session.exit_status == 1 && session.out.find(" slower\n") != std::string::npos;
        EXPECT_TRUE(session.exit_status == 0 || judged_slower) << session.out << session.err;
        EXPECT_EQ(session.out.find("FAILED"), std::string::npos) << session.out;
        EXPECT_TRUE(fs::is_regular_file(path("ab-session.json"))) << session.out << session.err;
    }

    std::string path(const std::string& name) const { return directory_.root() + name; }

    // Make the file or folder that a word of an example names, where it names one to read.
    void provide(const std::string& word) const
    {
        static const std::regex build_folder("^[A-Z]+/bin$");
        static const std::regex run_file("^[a-z0-9-]+\\.json$");
        if (std::regex_match(word, build_folder)) {
            fs::create_directories(path(word.substr(0, word.size() - 4)));
            if (!fs::exists(path(word))) {
                fs::create_directory_symlink(fs::path(program_path("rtsuite")).parent_path(), path(word));
            }
        } else if (std::regex_match(word, run_file)) {
            // Afresh for every example: one killed while it wrote a report may have left it short.
            fs::copy_file(word.rfind("ab", 0) == 0 ? fs::path(path("ab-session.json"))
                                                    : sources / "tests/data/run_file_v1.json",
                          path(word), fs::copy_options::overwrite_existing);
        }
    }

private:
    FileTree directory_;
};

// The command that runs an example here: its program (the first of the suite's it names) from this
// build, "sudo" left out
// and, for --explain, run as nobody when this test runs as root, so that it never reaches the
// kernel's tracing (it is refused for want of root instead, after its command line is read).
std::vector<std::string> example_command(const std::vector<std::string>& words, const ExampleDirectory& directory)
{
    const auto program = std::find_if(words.begin(), words.end(), is_suite_program);
    std::vector<std::string> command;
    const bool explains = words.end() != std::find_if(words.begin(), words.end(), [](const std::string& word) {
                              return word.find("--explain") != std::string::npos;
                          });
    if (explains && geteuid() == 0) {
        command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    bool writes_next = false;
    for (const std::string& word : words) {
        if (&word == &words.front() && word == "sudo") {
            continue;
        }
        if (!writes_next) {
            for (const std::string& part : shell_words(word)) {
                directory.provide(part);
            }
        }
        writes_next = word == "--json" || word == "--svg" || word == "--markdown" || word == "--gbench-json";
        command.push_back(&word == &*program ? program_path(word) : word);
    }
    return command;
}

TEST(DocumentationTest, EveryExampleCommandLineIsAccepted)
{
    const ExampleDirectory directory;
    const std::vector<Example> found = examples();
    ASSERT_FALSE(found.empty());
    for (const Example& example : found) {
        const std::vector<std::string> words = shell_words(example.line);
        ASSERT_FALSE(words.empty()) << example.place;
        const auto program = std::find_if(words.begin(), words.end(), is_suite_program);
        ASSERT_NE(program, words.end()) << example.place << ": no program of the suite in: " << example.line;
        // The device's programs take no options to refuse, and would reach the device other tests share.
        if (*program == "echocli" || *program == "echomgr") {
            continue;
        }
        // Refusals come before any run; a line still running after 5 s has been accepted. It is
        // stopped with SIGTERM, on which rtsuite ends the program it runs in a process group of
        // its own, so that none outlives the test.
        const std::vector<std::string> command = example_command(words, directory);
        std::vector<std::string> stopped_in_directory = {
            "/bin/sh", "-c", "cd \"$0\" && exec timeout --signal=TERM 5 \"$@\"", directory.path("")};
        stopped_in_directory.insert(stopped_in_directory.end(), command.begin(), command.end());
        const ProgramRun run = run_program(stopped_in_directory);
        const std::string said = run.out + run.err;
        if (*program == "rtsuite") {
            // A refusal for want of privilege, or of ab's budget by the probe runs' seconds on a loaded
            // machine, comes after the command line was read and taken.
            const bool refused_after_reading = said.find("tracing needs root") != std::string::npos ||
                                               said.find("it needs CAP_SYS_NICE") != std::string::npos ||
                                               said.find(", the fewest that bound its interval, take about ") !=
                                                   std::string::npos;
            EXPECT_TRUE(run.exit_status != 2 || refused_after_reading)
                << example.place << ": " << example.line << "\n" << said;
        } else {
            EXPECT_EQ(said.find("parse command line"), std::string::npos) << example.place << ": " << example.line << "\n" << said;
        }
    }
}

} // namespace
