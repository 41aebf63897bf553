/*
 * Runs the selected programs one after another, each as a child process, and gathers their judged
 * records into a report. For each program run_suite calls run_once as often as asked, then
 * aggregates the records. A failed run stops nothing: it only clears the report's overall success.
 */
#include "suite_run.h"

#include <cstdio>

#include "child_process.h"

namespace {

using Clock = std::chrono::steady_clock;

// Returns to the start of the line and clears it before writing, so a shorter text leaves no
// remains of a longer one. The name is printed by its length, which needs no terminating null.
void show_progress(const BenchmarkProgram& program, int run, int repeat, Clock::time_point suite_start)
{
    const double elapsed = std::chrono::duration<double>(Clock::now() - suite_start).count();
    std::fprintf(stderr, "\r\033[Krtsuite: %.*s run %d of %d, %.1f s elapsed", static_cast<int>(program.name.size()),
                 program.name.data(), run, repeat, elapsed);
    std::fflush(stderr);
}

RunRecord run_once(const BenchmarkProgram& program, const SuiteSettings& settings)
{
    RunRecord record;
    record.command = run_command(program, settings.bin_dir, settings.ops.value_or(program.default_ops), settings.trace);
    const std::vector<char*> arguments = argument_vector(record.command);
    // Converted to whole milliseconds, with the rest cut off: 2.5 s become 2500.
    const auto time_limit = std::chrono::milliseconds(static_cast<long long>(settings.time_limit_seconds * 1000));
    const ChildRun child = run_child([&] { exec_program(arguments); }, "", time_limit);
    record.exit_status = child.exit_status;
    record.end_signal = child.end_signal;
    record.timed_out = child.timed_out;
    record.elapsed_seconds = std::chrono::duration<double>(child.elapsed).count();
    record.out = child.out;
    record.err = child.err;
    // Comes last, since the verdict rests on the output, exit status, signal and timeout copied
    // above.
    judge_run(program, settings.trace, record);
    return record;
}

} // namespace

SuiteReport run_suite(const SuiteSettings& settings)
{
    SuiteReport report;
    report.machine = describe_machine();
    report.all_succeeded = true;
    const Clock::time_point suite_start = Clock::now();
    for (const BenchmarkProgram* program : settings.programs) {
        ProgramReport program_report;
        program_report.name = std::string(program->name);
        program_report.operation = std::string(program->operation);
        // Must be the same count that run_once passes to the program, because aggregate_runs
        // divides evaluation times by it.
        program_report.ops_per_run = settings.ops.value_or(program->default_ops);
        for (int run = 1; run <= settings.repeat; ++run) {
            if (settings.show_progress) {
                show_progress(*program, run, settings.repeat, suite_start);
            }
            program_report.runs.push_back(run_once(*program, settings));
        }
        program_report.aggregate =
            aggregate_runs(program_report.runs, program_report.ops_per_run, report.machine.cycles_per_second);
        report.all_succeeded = report.all_succeeded && failed_runs(program_report) == 0;
        report.programs.push_back(std::move(program_report));
    }
    // Wipes the last progress text, so that what is printed next starts on an empty line.
    if (settings.show_progress) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
    }
    return report;
}
