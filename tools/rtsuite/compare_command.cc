/*
 * Runs the comparison of two sets of run files, from the options to the exit status. The files are
 * split in stages: take_new_side copies what follows -- in the raw arguments to new_paths and
 * returns the count before it, the parser's positional arguments land in base_paths, and
 * with_sides checks both lists or, without --, splits two files. compare_runs checks the settings,
 * then reads, compares, prints and writes, turning a StepFailure into a refusal.
 */
#include "compare_command.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "command_failure.h"
#include "comparison_report.h"
#include "output_file.h"
#include "step_failure.h"

namespace {

// The first setting out of range, or empty.
std::string setting_problem(const CompareSettings& settings)
{
    // The negated range also refuses NaN, for which both comparisons are false.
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
    if (settings.separated) {
        if (settings.base_paths.empty() || settings.new_paths.empty()) {
            // With both sides empty, the base side is the one named.
            throw StepFailure(std::string("files: no ") + (settings.base_paths.empty() ? "base" : "new") + " file " +
                              (settings.base_paths.empty() ? "before" : "after") + " --");
        }
        return settings;
    }
    // Without --, the parser has put every file in base_paths, so {a, b} must become base {a} and
    // new {b}.
    if (settings.base_paths.size() != 2) {
        throw StepFailure("files: " + std::to_string(settings.base_paths.size()) +
                          " given; two, or the base side's files, --, and the new side's");
    }
    // Copied before pop_back removes it.
    settings.new_paths = {settings.base_paths.back()};
    settings.base_paths.pop_back();
    return settings;
}

} // namespace

CLI::App* add_compare_command(CLI::App& app, CompareSettings& settings)
{
    CLI::App* compare = app.add_subcommand(
        "compare", "compare files written by run --json, program by program: BASE NEW, or BASE... -- NEW...");
    compare->add_option("FILES", settings.base_paths, "the base side's files (each one invocation of run)");
    compare->add_option("--alpha", settings.alpha, "1 - the confidence of the change's interval")
        ->capture_default_str();
    compare->add_option("--threshold", settings.threshold_percent, "smallest change in percent that counts")
        ->capture_default_str();
    compare
        ->add_option("--drift", settings.drift_percent,
                     "with one file on a side: the change in percent two invocations can show unchanged")
        ->capture_default_str();
    compare->add_flag("--markdown", settings.markdown, "print the table as GitHub-flavoured Markdown");
    compare->add_option("--json", settings.json_path, "also write the comparison as JSON");
    return compare;
}

int take_new_side(int argc, char* argv[], CompareSettings& settings)
{
    // Other subcommands keep their own --, and settings stays untouched.
    if (argc < 2 || std::strcmp(argv[1], "compare") != 0) {
        return argc;
    }
    for (int index = 2; index < argc; ++index) {
        if (std::strcmp(argv[index], "--") == 0) {
            settings.separated = true;
            // Everything after the first -- is taken as a file, even --json, so options must stand
            // before it. For rtsuite compare a b -- c the count returned is 4, which leaves the
            // first four arguments.
            settings.new_paths.assign(argv + index + 1, argv + argc);
            return index;
        }
    }
    return argc;
}

int compare_runs(const CompareSettings& command_line, std::ostream& out, std::ostream& err)
{
    if (const std::string problem = setting_problem(command_line); !problem.empty()) {
        return command_failed(err, "compare", problem, exit_refused);
    }
    OutputFile json;
    std::vector<ProgramComparison> comparisons;
    try {
        const CompareSettings settings = with_sides(command_line);
        if (!settings.json_path.empty()) {
            // Opened before the reading and the table, so that a StepFailure from it comes before
            // anything is printed; the content is replaced only once the comparison is done.
            json.open(settings.json_path);
        }
        const std::vector<SideFigures> base = read_side_figures(settings.base_paths);
        const std::vector<SideFigures> candidate = read_side_figures(settings.new_paths);
        comparisons = compare_programs(base, candidate, settings);
        out << comparison_table(comparisons, settings.markdown) << std::flush;
        if (json.is_open()) {
            json.replace_content(comparison_json(comparisons, settings));
        }
    } catch (const StepFailure& failure) {
        return command_failed(err, "compare", failure.what(), exit_refused);
    }
    // A program without a result is passed over: only a slower verdict changes the status.
    const bool any_slower = std::any_of(comparisons.begin(), comparisons.end(), [](const ProgramComparison& program) {
        return program.result && program.result->verdict == Verdict::slower;
    });
    return any_slower ? exit_failed : 0;
}
