/*
 * Compares benchmark results from files and turns the verdicts into a table and an exit status.
 * Where the command line holds "--", take_new_side rearranges it before CLI11 parses, moving the
 * later files into the settings, and the parse then fills in the rest. compare_runs checks the
 * numbers, sends a lone file to compare_session, and otherwise splits the paths into two sides,
 * reads both and compares them. Both routes end with exit_refused when a StepFailure is thrown and
 * with exit_failed when a program became slower.
 */
#include "compare_command.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "command_failure.h"
#include "comparison_report.h"
#include "option_argument.h"
#include "output_file.h"
#include "paired_comparison.h"
#include "paired_report.h"
#include "run_file.h"
#include "step_failure.h"
#include "value_checks.h"

namespace {

// The first setting out of range, or empty.
std::string setting_problem(const CompareSettings& settings)
{
    // The ranges are written as negated conditions so that NaN, which fails every comparison, is
    // refused too.
    if (!(settings.alpha > 0 && settings.alpha <= 1)) {
        return "alpha must lie above 0 and at most 1";
    }
    if (!(settings.threshold_percent >= 0 && std::isfinite(settings.threshold_percent))) {
        return "threshold must be 0 % or more";
    }
    if (!(settings.drift_percent >= 0 && std::isfinite(settings.drift_percent))) {
        return "drift must be 0 % or more";
    }
    return "";
}

// The two sides from the command line's files: BASE NEW, or BASE... -- NEW... Throws StepFailure
// when they do not make two sides.
CompareSettings with_sides(CompareSettings settings)
{
    // With "--" the new side's paths are already in new_paths; without it every path was read into
    // base_paths and is divided below.
    if (settings.separated) {
        if (settings.base_paths.empty() || settings.new_paths.empty()) {
            throw StepFailure(std::string("files: no ") + (settings.base_paths.empty() ? "base" : "new") + " file " +
                              (settings.base_paths.empty() ? "before" : "after") + " --");
        }
        return settings;
    }
    if (settings.base_paths.size() != 2) {
        throw StepFailure("files: " + std::to_string(settings.base_paths.size()) +
                          " given; one A/B session's, two run files, or the base side's files, --, and the new side's");
    }
    // The last path has to be copied before it is popped: {a, b} becomes base {a} and new {b}.
    settings.new_paths = {settings.base_paths.back()};
    settings.base_paths.pop_back();
    return settings;
}

// One A/B session's file, its pairs judged again as `rtsuite ab` judged them.
int compare_session(const std::string& path, const CompareSettings& settings, std::ostream& out, std::ostream& err)
{
    std::vector<PairedVerdict> verdicts;
    try {
        // Checked before the file is read, so the option is refused whatever the path holds.
        if (!settings.json_path.empty()) {
            throw StepFailure("--json: takes run files, not an A/B session's");
        }
        const SuiteReport report = read_run_file(path);
        if (!report.session) {
            throw StepFailure(path + ": not an A/B session's file (rtsuite ab --json); give two run files, or the "
                                     "base side's, --, and the new side's");
        }
        // Judging and the table both need report.session, which the check above guarantees. The
        // confidence comes from the file, so --alpha has no effect here.
        verdicts = judge_session(report);
        out << paired_table(verdicts, report.session->verdict_confidence,
                            settings.markdown ? TableStyle::markdown : TableStyle::terminal)
            << std::flush;
    } catch (const StepFailure& failure) {
        return command_failed(err, "compare", failure.what(), exit_refused);
    }
    return any_slower_or_failed(verdicts) ? exit_failed : 0;
}

} // namespace

CLI::App* add_compare_command(CLI::App& app, CompareSettings& settings)
{
    CLI::App* compare = app.add_subcommand("compare");
    add_compare_options(*compare, settings);
    return compare;
}

void add_compare_options(CLI::App& command, CompareSettings& settings)
{
    CLI::App* compare = &command;
    compare->add_option(
        "FILES", settings.base_paths,
        "BASE NEW, or the base side's files before -- (each one invocation of run), or one A/B session's file");
    compare->add_option("--alpha", settings.alpha, "1 - the confidence of the change's interval")
        ->capture_default_str()
        ->transform(number());
    compare->add_option("--threshold", settings.threshold_percent, "smallest change in percent that counts")
        ->capture_default_str()
        ->transform(number());
    compare
        ->add_option("--drift", settings.drift_percent,
                     "with one file on a side: the change in percent two invocations can show unchanged")
        ->capture_default_str()
        ->transform(number());
    compare
        ->add_option_function<std::string>(
            "--match",
            [&settings](const std::string& match) {
                // IsMember lets only the two names through before this callback runs, so anything
                // but "name" means placement.
                settings.match = match == "name" ? ProgramMatch::name : ProgramMatch::name_and_placement;
            },
            "pair the sides' records by program name and placement, or by name alone (placements named in the row)")
        ->check(CLI::IsMember({"placement", "name"}))
        ->default_str("placement");
    compare->add_flag("--markdown", settings.markdown, "print the table as GitHub-flavoured Markdown");
    compare->add_option("--json", settings.json_path, "also write the comparison as JSON")->option_text("FILE");
}

DefinedCommand define_compare_command(CLI::App& command, const CommandContext&)
{
    // Shared ownership, because the options write into these settings and both returned functions
    // use them after this call has ended. The command is captured by reference and must itself
    // outlive the second function.
    const auto settings = std::make_shared<CompareSettings>();
    add_compare_options(command, *settings);
    return {[settings](std::ostream& out, std::ostream& err) { return compare_runs(*settings, out, err); },
            [&command, settings](int argc, char* argv[]) { return take_new_side(command, argc, argv, *settings); }};
}

// The options must already be added to compare, since their definitions tell how many words each
// one takes. For "rtsuite compare a b -- c --alpha 0.01 d", c and d go to new_paths, argv becomes
// "rtsuite compare a b --alpha 0.01", and 6 is returned.
int take_new_side(const CLI::App& compare, int argc, char* argv[], CompareSettings& settings)
{
    char** const end = argv + argc;
    // Another command's "--" is left alone, and so is a command line where compare is not the
    // first word.
    if (argc < 2 || argv[1] != compare.get_name()) {
        return argc;
    }
    char** const separator =
        std::find_if(argv + 2, end, [](const char* argument) { return std::strcmp(argument, "--") == 0; });
    if (separator == end) {
        return argc;
    }
    // Set even when no file follows, so that with_sides can report the empty side.
    settings.separated = true;
    // An option after "--" moves before it with the values it takes, as GNU getopt moves options
    // before the operands; an option compare does not know moves alone, for CLI11 to name.
    std::vector<char*> options;
    for (char** argument = separator + 1; argument != end; ++argument) {
        if (!names_option(*argument)) {
            settings.new_paths.emplace_back(*argument);
            continue;
        }
        const CLI::Option* option = compare.get_option_no_throw(option_name(*argument));
        const bool value_attached = std::strchr(*argument, '=') != nullptr;
        // An unknown option, a flag and the form --alpha=0.01 claim no further word, so a file
        // after them stays a file.
        int values = option == nullptr || value_attached ? 0 : option->get_items_expected_min();
        options.push_back(*argument);
        // Stops at the end of argv when a value is absent, leaving the option without it for CLI11
        // to parse.
        for (; values > 0 && argument + 1 != end; --values) {
            options.push_back(*++argument);
        }
    }
    // The words fit in place: they all came from behind the separator, whose own slot is reused as
    // well.
    std::copy(options.begin(), options.end(), separator);
    return static_cast<int>(separator - argv) + static_cast<int>(options.size());
}

int compare_runs(const CompareSettings& command_line, std::ostream& out, std::ostream& err)
{
    if (const std::string problem = setting_problem(command_line); !problem.empty()) {
        return command_failed(err, "compare", problem, exit_refused);
    }
    // One file counts as a session only without "--"; with it, a single path means that a side is
    // empty, which with_sides refuses.
    if (!command_line.separated && command_line.base_paths.size() == 1) {
        return compare_session(command_line.base_paths.front(), command_line, out, err);
    }
    OutputFile json;
    std::vector<ProgramComparison> comparisons;
    try {
        const CompareSettings settings = with_sides(command_line);
        // Opened before any run file is read, so a path that cannot be opened ends the command
        // before the comparison; the content is replaced only once the table is out.
        if (!settings.json_path.empty()) {
            json.open(settings.json_path);
        }
        const std::vector<SideFigures> base = read_side_figures(settings.base_paths, settings.match);
        const std::vector<SideFigures> new_side = read_side_figures(settings.new_paths, settings.match);
        comparisons = compare_programs(base, new_side, settings);
        out << comparison_table(comparisons, settings.markdown) << std::flush;
        if (json.is_open()) {
            json.replace_content(comparison_json(comparisons, settings));
        }
    } catch (const StepFailure& failure) {
        return command_failed(err, "compare", failure.what(), exit_refused);
    }
    // A comparison without a result is not counted as slower.
    const bool any_slower = std::any_of(comparisons.begin(), comparisons.end(), [](const ProgramComparison& program) {
        return program.result && program.result->verdict == Verdict::slower;
    });
    return any_slower ? exit_failed : 0;
}
