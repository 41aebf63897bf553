/*
 * Declares the options of the run subcommand, checks what they ask for against the machine, and
 * carries out the suite run with its table and reports. Parsing fills a RunArguments, which
 * settle_run_arguments turns into SuiteSettings. run_until_stopped then opens the report files and
 * the tracer before the first program starts, so that a refusal comes before any measuring. The
 * reports are written only after a run that was not interrupted. A stop signal travels as a
 * StopRequest up to run_suite_command, which ends the process by that signal once everything below
 * it has been cleaned up.
 */
#include "run_command.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "command_failure.h"
#include "cpu_list.h"
#include "cycle_counter.h"
#include "fifo_priority.h"
#include "output_file.h"
#include "processor_placement.h"
#include "report_formats.h"
#include "report_table.h"
#include "run_order.h"
#include "step_failure.h"
#include "stop_signals.h"
#include "text_table.h"
#include "value_checks.h"
#include "warning_lines.h"

namespace {

// A report file asked for on the command line, opened before the run.
struct ReportFile {
    // Points into the list report_formats() gives, which must stay alive as long as this does.
    const ReportFormat* format;
    OutputFile file;
};

// The processors to choose from: --cpus, else this process's mask.
std::vector<int> settle_processors(const std::string& cpus_text)
{
    std::vector<int> permitted = allowed_processors();
    // An empty mask stands for a failed reading, whose reason is in errno.
    if (permitted.empty()) {
        throw StepFailure(std::string("cannot read this process's affinity mask: ") + std::strerror(errno));
    }
    if (cpus_text.empty()) {
        return permitted;
    }
    // The parser's error is not looked at here: the check on --cpus has already turned away text
    // that is not a list. What remains to test is whether the processors are permitted.
    std::vector<int> requested = parse_cpu_list(cpus_text).cpus;
    if (const auto refusal = cpus_refusal(requested, permitted)) {
        throw StepFailure("--cpus " + cpus_text + ": " + *refusal);
    }
    return requested;
}

// Every report file asked for, opened, in the order of the formats.
std::vector<ReportFile> open_report_files(const std::map<std::string, std::string>& paths)
{
    std::vector<ReportFile> files;
    for (const ReportFormat& format : report_formats()) {
        const auto path = paths.find(std::string(format.name));
        // An empty path means the option was not given, because add_run_command makes a map entry
        // for each format that has an option.
        if (path == paths.end() || path->second.empty()) {
            continue;
        }
        // Put into the vector first and opened there. If an open fails, the exception destroys the
        // vector and with it the files opened so far.
        files.push_back({&format, {}});
        files.back().file.open(path->second);
    }
    return files;
}

// The note under the table of an interrupted run, each program in it that did not finish its runs
// named with those it finished.
std::string interrupted_run_line(const SuiteReport& report, const SuiteSettings& settings)
{
    const int repeat = settings.run.repeat;
    std::vector<ShortRow> short_rows;
    for (const ProgramReport& program : report.programs) {
        const int runs = static_cast<int>(program.runs.size());
        // With 5 runs asked of 4 programs and a report holding three with 5, 5 and 2 runs, the
        // third is named with its 2, and the line counts 2 finished of 4. A program absent from
        // the report shows only in that total.
        if (runs < repeat) {
            short_rows.push_back({program.name, runs});
        }
    }
    const int finished = static_cast<int>(report.programs.size() - short_rows.size());
    return interrupted_line(finished, static_cast<int>(settings.programs.size()), short_rows, repeat);
}

// The command, which a stop signal ends by throwing StopRequest.
int run_until_stopped(const RunArguments& arguments, std::ostream& out, std::ostream& err,
                      const TraceSessionOpener& open_session)
{
    SuiteSettings settings;
    std::vector<ReportFile> reports;
    std::unique_ptr<WorstExplainer> explainer;
    try {
        settings = settle_run_arguments(arguments);
        // Opened before the run, so that a path that cannot be written is refused at once and not
        // after all the measuring.
        reports = open_report_files(arguments.report_paths);
        explainer = open_explainer(settings.run, open_session);
        // The settings only borrow the explainer. The unique_ptr above keeps it alive through
        // run_suite, and it is null without --explain.
        settings.explainer = explainer.get();
    } catch (const StepFailure& failure) {
        return command_failed(err, "run", failure.what(), exit_refused);
    }
    SuiteReport report = run_suite(settings);
    report.command_line = arguments.command_line;
    // What was finished is shown and flushed first, because stop_if_asked throws and nothing after
    // it runs. The throw also passes by the writing of the reports.
    if (stop_asked()) {
        if (!report.programs.empty()) {
            out << report_table(report);
        }
        out << note_line(interrupted_run_line(report, settings), TableStyle::terminal) << std::flush;
        stop_if_asked();
    }
    out << report_table(report) << std::flush;
    // Starts from the outcome of the runs and can only get worse: nothing below sets it back to 0.
    int status = report.all_succeeded ? 0 : exit_failed;
    for (ReportFile& report_file : reports) {
        // Each report has its own try, so one that cannot be written does not keep the others from
        // being written.
        try {
            report_file.file.replace_content(report_file.format->write(report));
        } catch (const StepFailure& failure) {
            status = command_failed(err, "run", failure.what(), exit_failed);
        }
    }
    // A signal that came while the table or the reports were being written still ends rtsuite by
    // that signal, not with the status.
    stop_if_asked();
    return status;
}

} // namespace

std::unique_ptr<WorstExplainer> open_explainer(const RunSettings& settings, const TraceSessionOpener& open_session)
{
    // 0 is the value without --explain, as the option itself takes only 1 and up.
    if (settings.explain == 0) {
        return nullptr;
    }
    // An empty refusal means the trace can use the programs' counter. This is asked before a
    // session is opened, so a refusal leaves nothing to take down.
    if (const std::string refusal = trace_clock_refusal(cycle_counter_source()); !refusal.empty()) {
        throw StepFailure("explain: " + refusal);
    }
    try {
        // The session and the explainer get the same event set, since the explainer sizes the
        // buffers by the events that set writes. A TraceError becomes a StepFailure, which the
        // caller handles together with its other refusals.
        return std::make_unique<WorstExplainer>(settings.explain, settings.explain_events,
                                                open_session(explain_event_set(settings.explain_events)));
    } catch (const TraceError& error) {
        throw StepFailure(std::string("explain: ") + error.what());
    }
}

void add_program_argument(CLI::App& command, std::vector<std::string>& programs)
{
    std::vector<std::string> known;
    for (const BenchmarkProgram& program : benchmark_programs()) {
        known.emplace_back(program.name);
    }
    // A name outside the catalogue has to be refused here, because settle_run_arguments would pass
    // over it in silence.
    command.add_option("PROGRAM", programs, "programs to run (default: all)")->check(CLI::IsMember(known));
}

void add_run_setting_options(CLI::App& command, RunArguments& arguments)
{
    // CLI11 writes through these references while it parses, so arguments must outlive the
    // parsing. Options that still need settling go to arguments itself, the others straight into
    // its settings.
    RunSettings& settings = arguments.settings;
    command.add_option("--ops", settings.ops, "operations per run (-n, or the list programs' item count)")
        ->transform(whole_number(1, INT_MAX));
    command
        .add_option("--min-time", settings.min_time_seconds,
                    "seconds of counter time each measuring thread's span lasts at least, without --ops")
        ->capture_default_str()
        ->transform(number(0.001, 3600));
    command.add_flag("--trace", settings.trace, "record the traces of the programs that have one and summarise them");
    // Kept apart from the settings because it is the opposite of their distribution, which
    // settle_run_arguments sets from it.
    command.add_flag("--no-distribution", arguments.no_distribution,
                     "run the cycle-measuring programs without -H, so with their averages only");
    command
        .add_option("--placement", settings.placement,
                    "same, spread or free for every cycle-measuring program "
                    "(default: each program's own)")
        ->check(CLI::IsMember({"same", "spread", "free"}));
    // The check returns the list parser's error text, and CLI11 takes an empty text as passed.
    // Only the syntax is tested here; the process's own mask comes in with settle_processors.
    command
        .add_option("--cpus", arguments.cpus,
                    "processors to use, in taskset's list syntax (default: this process's own)")
        ->check([](const std::string& text) { return parse_cpu_list(text).error; });
    // No range is given here: fifo_priority_refusal judges the number when the arguments are
    // settled.
    command.add_option("--priority", arguments.priority, "run the programs under SCHED_FIFO at this priority")
        ->transform(whole_number<int>());
    command
        .add_option("--bin", settings.program_directory,
                    "directory holding the programs (default: beside rtsuite, or its ../lib/rtsuite/bin)")
        ->check(CLI::ExistingDirectory);
    command.add_option("--time-limit", settings.time_limit_seconds, "seconds one run may take before it is killed")
        ->capture_default_str()
        ->transform(number(0.1, 86400));
    // A flag, so that a program's name after it is never taken for its count: --explain=K.
    command
        .add_flag("--explain{10}", settings.explain,
                  "trace every run of the cycle-measuring programs and explain their K worst operations "
                  "(--explain=K, default 10; needs root and tracefs)")
        ->transform(whole_number(1, 100000));
    command
        .add_option("--explain-events", settings.explain_events,
                    "the events --explain records: default, or full (adds sched_wakeup and the signal events)")
        ->capture_default_str()
        ->check(CLI::IsMember({"default", "full"}));
}

CLI::App* add_run_command(CLI::App& app, RunArguments& arguments, const std::string& program_dir)
{
    CLI::App* run = app.add_subcommand("run", "run the benchmark programs and print the table");
    // Set before parsing, so it stands unless --bin overwrites it.
    arguments.settings.program_directory = program_dir;
    add_program_argument(*run, arguments.programs);
    run->add_option("--repeat", arguments.settings.repeat, "runs of each program")
        ->capture_default_str()
        ->transform(whole_number(1, 1000));
    run->add_option("--order", arguments.settings.order,
                    "interleaved (round by round, each in a random order) or sequential (each program's runs "
                    "together)")
        ->capture_default_str()
        ->check(CLI::IsMember({"interleaved", "sequential"}));
    run->add_option("--seed", arguments.settings.seed, "seed of the interleaved order (default: drawn afresh)")
        ->transform(whole_number<std::uint64_t>());
    add_run_setting_options(*run, arguments);
    for (const ReportFormat& format : report_formats()) {
        if (!format.run_option.empty()) {
            // The subscript makes an empty entry and binds the option to its string. A std::map
            // keeps that reference valid while the later formats add theirs.
            run->add_option(std::string(format.run_option), arguments.report_paths[std::string(format.name)],
                            std::string(format.description));
        }
    }
    return run;
}

SuiteSettings settle_run_arguments(const RunArguments& arguments)
{
    SuiteSettings settings{{}, arguments.settings, std::nullopt, isatty(STDERR_FILENO) == 1};
    // Walking the catalogue and not the arguments gives the programs in catalogue order and each
    // one once: asking for its second, first and second program runs the first and then the
    // second.
    for (const BenchmarkProgram& program : benchmark_programs()) {
        if (arguments.programs.empty() ||
            std::find(arguments.programs.begin(), arguments.programs.end(), program.name) != arguments.programs.end()) {
            settings.programs.push_back(&program);
        }
    }
    settings.run.distribution = !arguments.no_distribution;
    // A sequential order drops even a seed that was given. For the interleaved order a drawn seed
    // is stored where a given one would be, so the run treats both alike.
    if (settings.run.order == "sequential") {
        settings.run.seed.reset(); // it draws nothing
    } else if (!settings.run.seed) {
        settings.run.seed = fresh_order_seed();
    }
    settings.run.cpus = settle_processors(arguments.cpus);
    if (arguments.priority) {
        // Asked only when --priority was given; otherwise settings.priority stays empty.
        if (const auto refusal = fifo_priority_refusal(*arguments.priority)) {
            throw StepFailure("--priority " + std::to_string(*arguments.priority) + ": " + *refusal);
        }
        settings.priority = arguments.priority;
    }
    return settings;
}

std::unique_ptr<TraceSession> open_trace_session(const std::vector<std::string>& events)
{
    return std::make_unique<TraceSession>(events);
}

int run_suite_command(const RunArguments& arguments, std::ostream& out, std::ostream& err,
                      const TraceSessionOpener& open_session)
{
    // Comes before anything is opened, so that a signal during the setting up is caught as well.
    catch_stop_signals();
    try {
        // The catch lies outside this call, so the explainer, the report files and the settings
        // are already destroyed when the process ends itself by the signal.
        return run_until_stopped(arguments, out, err, open_session);
    } catch (const StopRequest& stop) {
        // Every report file it opened and did not write is gone by now.
        end_by_signal(stop.signal);
    }
}
