#include "ab_command.h"

#include "ab_options.h"
#include "command_failure.h"
#include "label_option.h"
#include "number_text.h"
#include "paired_comparison.h"
#include "paired_report.h"
#include "paired_session.h"
#include "paired_statistics.h"
#include "run_order.h"
#include "run_setting_options.h"
#include "step_failure.h"
#include "stop_signals.h"
#include "text_table.h"
#include "value_checks.h"
#include "verdict.h"
#include "warning_lines.h"

namespace {

// ab's runs are shorter than run's 0.2 s: its per-run figure is a p50 over thousands of operations
// even then, and more, shorter pairs sample more of the host's states within the budget.
constexpr double ab_min_time_seconds = 0.05;

// A side's settings, with what the machine can give checked as run checks it; a failure names the side.
SuiteSettings settle_side(const SuiteSettings& shared, const std::string& side, const std::string& options)
{
    try {
        return settle_settings(side_arguments(shared, options));
    } catch (const StepFailure& failure) {
        throw StepFailure("--" + side + " \"" + options + "\": " + failure.what());
    }
}

// The session's settings as the run file records them.
SessionSettings session_settings(const AbArguments& arguments, const SuiteSettings& base, const SuiteSettings& new_side,
                                 std::uint64_t seed, const LookPlan& plan)
{
    SessionSettings session;
    session.seed = seed;
    session.base = {arguments.base_options, base.run, base.priority};
    session.new_side = {arguments.new_options, new_side.run, new_side.priority};
    session.pairs = arguments.pairs;
    session.looks = plan.looks;
    session.verdict_confidence = plan.confidence;
    session.threshold_percent = arguments.threshold_percent;
    session.budget_seconds = arguments.budget_seconds;
    return session;
}

// The command, which a stop signal ends by throwing StopRequest.
int run_until_stopped(const AbArguments& arguments, std::ostream& out, std::ostream& err)
{
    PairedSessionPlan plan;
    std::vector<ReportFile> reports;
    std::unique_ptr<WorstExplainer> explainer;
    try {
        // Refused before the sides are checked against the machine and the tracer is opened.
        if (arguments.pairs && *arguments.pairs < fewest_pairs_bounded(shown_confidence)) {
            throw StepFailure("--pairs " + std::to_string(*arguments.pairs) + ": an interval at " +
                              format_number(shown_confidence * 100, "%g") + " % needs at least " +
                              std::to_string(fewest_pairs_bounded(shown_confidence)) + " pairs");
        }
        SuiteSettings& base = plan.sides[0];
        SuiteSettings& new_side = plan.sides[1];
        base = settle_side(arguments.shared, "base", arguments.base_options);
        new_side = settle_side(arguments.shared, "new", arguments.new_options);
        // A process traces in one session of its own, so one side is traced: the cost of tracing is
        // what a session with it on one side measures.
        if (base.run.explain && new_side.run.explain) {
            throw StepFailure("--explain on both sides: give it to the side to be traced");
        }
        SuiteSettings& traced = base.run.explain ? base : new_side;
        explainer = open_explainer(traced.run);
        traced.explainer = explainer.get();
        reports = open_report_files(arguments.reports);
    } catch (const StepFailure& failure) {
        return command_failed(err, "ab", failure.what(), exit_refused);
    }
    const LookPlan looks = look_plan(arguments.pairs);
    plan.seed = arguments.seed ? *arguments.seed : fresh_order_seed();
    plan.looks = looks.looks;
    plan.budget_seconds = arguments.pairs ? std::nullopt : std::optional(arguments.budget_seconds);
    plan.fewest_pairs = fewest_pairs_bounded(looks.confidence);
    const double threshold = arguments.threshold_percent / 100;
    // A failed program is settled too: more pairs cannot undo its failed runs.
    plan.settled = [&](const ProgramReport& base, const ProgramReport& new_side, const MachineInfo& machine) {
        const auto verdict = judge_program(base, new_side, looks.confidence, threshold, machine.counter_step_cycles);
        return verdict && verdict->verdict != Verdict::inconclusive;
    };

    SuiteReport report;
    try {
        report = run_paired_session(plan);
    } catch (const StepFailure& failure) {
        return command_failed(err, "ab", failure.what(), exit_refused);
    }
    report.command_line = arguments.shared.command_line;
    report.label = arguments.shared.label;
    report.session = session_settings(arguments, plan.sides[0], plan.sides[1], plan.seed, looks);
    report.comparison = judge_session(report);
    // Interrupted, the table holds the programs whose pairs had ended, each side with its record.
    const bool interrupted = stop_asked();
    const int finished = static_cast<int>(report.programs.size() / 2);
    if (!interrupted || finished > 0) {
        out << paired_table(report.comparison, looks.confidence, TableStyle::terminal);
        out << note_line("seed " + std::to_string(plan.seed) + " (--seed repeats the order of every pair)",
                         TableStyle::terminal);
        for (const std::string& warning : report.warnings) {
            out << note_line(warning, TableStyle::terminal);
        }
    }
    if (interrupted) {
        out << note_line(interrupted_line(finished, static_cast<int>(plan.sides[0].programs.size()), {}, 0),
                         TableStyle::terminal)
            << std::flush;
        stop_if_asked();
    }
    out << std::flush;
    const int status = write_report_files(
        reports, report, "ab", any_slower_or_failed(report.comparison) || !report.all_succeeded ? exit_failed : 0,
        exit_refused, err);
    stop_if_asked();
    return status;
}

} // namespace

void add_ab_options(CLI::App& command, AbArguments& arguments, const std::string& program_dir)
{
    CLI::App* ab = &command;
    arguments.shared.run.program_directory = program_dir;
    arguments.shared.run.min_time_seconds = ab_min_time_seconds;
    // Each side takes one program's runs after the other's, so it draws no order of its own.
    arguments.shared.run.order = RunOrder::sequential;
    add_program_argument(*ab, arguments.shared.programs);
    ab->add_option("--base", arguments.base_options, "run's options of the base side, in one argument")
        ->option_text("OPTIONS")
        ->required();
    ab->add_option("--new", arguments.new_options, "run's options of the new side, in one argument")
        ->option_text("OPTIONS")
        ->required();
    ab->add_option("--seed", arguments.seed, "seed of the order within each pair (default: a random one)")
        ->transform(whole_number<std::uint64_t>());
    ab->add_option("--pairs", arguments.pairs, "a fixed number of pairs per program, judged once at the end")
        ->transform(whole_number(1, 100000));
    ab->add_option("--budget", arguments.budget_seconds, "seconds of runs per program, without --pairs")
        ->capture_default_str()
        ->transform(number(0.1, 86400));
    ab->add_option("--threshold", arguments.threshold_percent, "smallest change in percent that counts")
        ->capture_default_str()
        ->transform(number(0, 1000));
    // The session's run file alone; export writes the other formats from it.
    constexpr std::string_view session_file[] = {"json"};
    add_report_options(*ab, arguments.reports, session_file);
    // The machine's label, of the session as a whole: a side is named base or new.
    add_label_option(*ab, arguments.shared.label);
    add_run_setting_options(*ab, arguments.shared);
    refuse_run_only_options(*ab);
}

DefinedCommand define_ab_command(CLI::App& command, const CommandContext& context)
{
    const auto arguments = std::make_shared<AbArguments>();
    add_ab_options(command, *arguments, context.program_directory);
    arguments->shared.command_line = context.command_line;
    return {[arguments](std::ostream& out, std::ostream& err) { return run_ab_command(*arguments, out, err); }};
}

int run_ab_command(const AbArguments& arguments, std::ostream& out, std::ostream& err)
{
    catch_stop_signals();
    try {
        return run_until_stopped(arguments, out, err);
    } catch (const StopRequest& stop) {
        end_by_signal(stop.signal);
    }
}
