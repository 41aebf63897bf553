#include "compare_command.h"

#include <algorithm>
#include <cmath>

#include "command_failure.h"
#include "comparison_report.h"
#include "output_file.h"
#include "paired_comparison.h"
#include "paired_report.h"
#include "run_file.h"
#include "step_failure.h"

namespace {

// The first setting out of range, or empty.
std::string setting_problem(const CompareSettings& settings)
{
    if (!(settings.alpha > 0 && settings.alpha <= 1)) {
        return "alpha must lie above 0 and at most 1";
    }
    if (!(settings.threshold_percent >= 0 && std::isfinite(settings.threshold_percent))) {
        return "threshold must be 0 % or more";
    }
    return "";
}

// One A/B session's file, its pairs judged again as `rtsuite ab` judged them.
int compare_session(const CompareSettings& settings, std::ostream& out, std::ostream& err)
{
    std::vector<PairedVerdict> verdicts;
    try {
        if (!settings.json_path.empty()) {
            throw StepFailure("--json: takes two run files, not an A/B session's");
        }
        const SuiteReport report = read_run_file(settings.base_path);
        if (!report.session) {
            throw StepFailure(settings.base_path + ": not an A/B session's file (rtsuite ab --json); give two run files");
        }
        verdicts = judge_session(report);
        out << paired_table(verdicts, report.session->verdict_confidence,
                            settings.markdown ? TableStyle::markdown : TableStyle::terminal)
            << std::flush;
    } catch (const StepFailure& failure) {
        return command_failed(err, "compare", failure.what(), exit_refused);
    }
    const bool any_slower = std::any_of(verdicts.begin(), verdicts.end(),
                                        [](const PairedVerdict& verdict) { return verdict.verdict == "slower"; });
    return any_slower ? exit_failed : 0;
}

} // namespace

CLI::App* add_compare_command(CLI::App& app, CompareSettings& settings)
{
    CLI::App* compare = app.add_subcommand("compare", "compare two files written by run --json, program by program");
    compare->add_option("BASE", settings.base_path, "the earlier run's JSON")->required();
    compare->add_option("NEW", settings.new_path, "the later run's JSON; none for one A/B session's file");
    compare->add_option("--alpha", settings.alpha, "significance level of the U test")->capture_default_str();
    compare->add_option("--threshold", settings.threshold_percent, "smallest change in percent that counts")
        ->capture_default_str();
    compare->add_flag("--markdown", settings.markdown, "print the table as GitHub-flavoured Markdown");
    compare->add_option("--json", settings.json_path, "also write the comparison as JSON");
    return compare;
}

int compare_runs(const CompareSettings& settings, std::ostream& out, std::ostream& err)
{
    if (const std::string problem = setting_problem(settings); !problem.empty()) {
        return command_failed(err, "compare", problem, exit_refused);
    }
    if (settings.new_path.empty()) {
        return compare_session(settings, out, err);
    }
    OutputFile json;
    std::vector<ProgramComparison> comparisons;
    try {
        if (!settings.json_path.empty()) {
            json.open(settings.json_path);
        }
        const std::vector<ProgramFigures> base = read_run_figures(settings.base_path);
        const std::vector<ProgramFigures> candidate = read_run_figures(settings.new_path);
        comparisons = compare_programs(base, candidate, settings.alpha, settings.threshold_percent);
        out << comparison_table(comparisons, settings.markdown) << std::flush;
        if (json.is_open()) {
            json.replace_content(comparison_json(comparisons, settings));
        }
    } catch (const StepFailure& failure) {
        return command_failed(err, "compare", failure.what(), exit_refused);
    }
    const bool any_slower = std::any_of(comparisons.begin(), comparisons.end(), [](const ProgramComparison& program) {
        return program.result && program.result->verdict == Verdict::slower;
    });
    return any_slower ? exit_failed : 0;
}
