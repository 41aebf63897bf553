/*
 * Runs the suite for one command line: the session is set up, the report files opened, the
 * programs run, the table printed and the reports written. Stop signals are caught before all of
 * this and acted on at set points by throwing StopRequest. The throw unwinds the open report files
 * before run_suite_command ends the process by that signal.
 */
#include "run_command.h"

#include <memory>

#include "command_failure.h"
#include "label_option.h"
#include "named_option.h"
#include "report_table.h"
#include "run_setting_options.h"
#include "step_failure.h"
#include "stop_signals.h"
#include "suite_run.h"
#include "text_table.h"
#include "value_checks.h"
#include "warning_lines.h"

namespace {

// The note under the table of an interrupted run, each program in it that did not finish its runs
// named with those it finished.
std::string interrupted_run_line(const SuiteReport& report, const SuiteSettings& settings)
{
    const int repeat = settings.run.repeat;
    std::vector<ShortRow> short_rows;
    for (const ProgramReport& program : report.programs) {
        const int runs = static_cast<int>(program.runs.size());
        if (runs < repeat) {
            short_rows.push_back({program.name, runs});
        }
    }
    // With repeat 5 and three programs asked for, a report holding one program with 5 runs and one
    // with 2 gives one short row and 2 - 1 = 1 finished of 3. A program that never started is in
    // neither count.
    const int finished = static_cast<int>(report.programs.size() - short_rows.size());
    return interrupted_line(finished, static_cast<int>(settings.programs.size()), short_rows, repeat);
}

// The command, which a stop signal ends by throwing StopRequest.
int run_until_stopped(const SuiteSettings& asked, const ReportPaths& report_paths, std::ostream& out, std::ostream& err,
                      const TraceSessionOpener& open_session)
{
    SessionSetup setup;
    std::vector<ReportFile> reports;
    try {
        // The setup comes first, so a refusal there happens before any report file is opened.
        setup = set_up_session(asked, open_session);
        reports = open_report_files(report_paths);
    } catch (const StepFailure& failure) {
        return command_failed(err, "run", failure.what(), exit_refused);
    }
    // From here on the settings are those the setup returned, not the ones asked for.
    const SuiteSettings& settings = setup.settings;
    SuiteReport report = run_suite(settings);
    report.command_line = settings.command_line;
    report.label = settings.label;
    // An interrupted run shows what it finished, if anything, and says so.
    const bool interrupted = stop_asked();
    // A run that was not interrupted prints its table even when it is empty.
    if (!interrupted || !report.programs.empty()) {
        out << report_table(report);
    }
    if (interrupted) {
        // Flushed before the throw, because a process ended by a signal does not flush its
        // streams.
        out << note_line(interrupted_run_line(report, settings), TableStyle::terminal) << std::flush;
        stop_if_asked();
    }
    out << std::flush;
    // A failed program and a failed write both give exit_failed, so the status alone does not tell
    // them apart.
    const int status =
        write_report_files(reports, report, "run", report.all_succeeded ? 0 : exit_failed, exit_failed, err);
    // A signal that came after the check above is acted on here, once the reports have been
    // written; the process then ends by it instead of returning status.
    stop_if_asked();
    return status;
}

} // namespace

void add_run_options(CLI::App& run, SuiteSettings& settings, ReportPaths& reports, const std::string& program_dir)
{
    // Set before the options are added, so it stands when --bin is not given.
    settings.run.program_directory = program_dir;
    add_program_argument(run, settings.programs);
    run.add_option("--repeat", settings.run.repeat, "runs of each program")
        ->capture_default_str()
        ->transform(whole_number(1, 1000));
    add_named_option<RunOrder>(run, "--order", settings.run.order,
                               "interleaved (round by round, each in a random order) or sequential (each "
                               "program's runs together)");
    run.add_option("--seed", settings.run.seed, "seed of the interleaved order (default: drawn afresh)")
        ->transform(whole_number<std::uint64_t>());
    add_label_option(run, settings.label);
    add_run_setting_options(run, settings);
    add_report_options(run, reports);
}

DefinedCommand define_run_command(CLI::App& command, const CommandContext& context)
{
    // Both objects are shared with the returned function, since CLI11 keeps references into them
    // until the command line is parsed.
    const auto settings = std::make_shared<SuiteSettings>();
    const auto reports = std::make_shared<ReportPaths>();
    add_run_options(command, *settings, *reports, context.program_directory);
    settings->command_line = context.command_line;
    return {[settings, reports](std::ostream& out, std::ostream& err) {
        return run_suite_command(*settings, out, err, open_trace_session, *reports);
    }};
}

int run_suite_command(const SuiteSettings& settings, std::ostream& out, std::ostream& err,
                      const TraceSessionOpener& open_session, const ReportPaths& reports)
{
    // Comes before the setup, so that a signal during it is caught too.
    catch_stop_signals();
    try {
        return run_until_stopped(settings, reports, out, err, open_session);
    } catch (const StopRequest& stop) {
        // Every report file it opened and did not write is gone by now.
        end_by_signal(stop.signal);
    }
}
