/*
 * Judges a single run from its output and the way it ended, and condenses a program's runs into
 * spreads. judge_run has to come first for each record: it fills in the figures and the failure
 * text, and both aggregate_runs and failed_runs take an empty failure text as success.
 * describe_machine stands apart and supplies the counter rate with which cycles are turned into
 * nanoseconds.
 */
#include "suite_report.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>

#include "build_version.h"
#include "cycle_rate.h"

namespace {

// The value starts two characters after the colon, past the blank: in "model name\t: X" the colon
// is at 11 and X at 13. The length test keeps substr from throwing on a line that ends at its
// colon. Without a usable line, or without the file, the answer is "unknown".
std::string processor_model()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.starts_with("model name")) {
            const size_t colon = line.find(':');
            if (colon != std::string::npos && colon + 2 <= line.size()) {
                return line.substr(colon + 2);
            }
        }
    }
    return "unknown";
}

// Gives the first reason that applies, or "" for a run that succeeded. How the process ended is
// tested before what it printed, since a run cut short may well lack lines too. The time limit
// comes ahead of the signal because a run killed for its time can also show the signal that killed
// it.
std::string describe_failure(const BenchmarkProgram& program, bool trace_wanted, const RunRecord& run,
                             const ParsedOutput& parsed)
{
    if (run.timed_out) {
        return "no answer within the time limit";
    }
    if (run.end_signal != 0) {
        return "ended by signal " + std::to_string(run.end_signal);
    }
    if (run.exit_status != 0) {
        return "exit status " + std::to_string(run.exit_status);
    }
    if (!parsed.unrecognised.empty()) {
        return "unexpected output: " + parsed.unrecognised.front();
    }
    if (program.output == OutputKind::result_lines && parsed.results.empty()) {
        return "no result line";
    }
    if (program.output == OutputKind::evaluation_time && !parsed.evaluation_seconds) {
        return "no evaluation time";
    }
    // A missing trace counts only when one was asked for and the program records one, the same
    // condition under which judge_run has the output parsed for it.
    if (trace_wanted && program.has_trace && !parsed.trace) {
        return "no trace line";
    }
    return "";
}

} // namespace

MachineInfo describe_machine()
{
    utsname system;
    uname(&system);
    return {processor_model(),
            static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN)),
            std::string(system.sysname) + " " + system.release + " " + system.machine,
            cycles_per_second(),
            rtsuite_version,
            rtsuite_build_type,
            std::nullopt};
}

// Reads the output and the end status from run, so those must be filled in before the call.
void judge_run(const BenchmarkProgram& program, bool trace_wanted, RunRecord& run)
{
    const ParsedOutput parsed = parse_output(run.out, trace_wanted && program.has_trace);
    run.results = parsed.results;
    run.evaluation_seconds = parsed.evaluation_seconds;
    if (parsed.trace) {
        run.trace = summarise_trace(*parsed.trace);
    }
    run.failure = describe_failure(program, trace_wanted, run, parsed);
}

// Pools the figures of the successful runs, each result line as a value of its own, so a run with
// two lines counts twice. At 2,000,000,000 cycles per second a cycle is 0.5 ns, and an average of
// 300 cycles becomes 150 ns. An evaluation time is divided by the operations instead: 2 s over
// 1,000,000 give 2000 ns. Neither divisor may be zero.
ProgramAggregate aggregate_runs(const std::vector<RunRecord>& runs, int ops_per_run, std::uint64_t cycles_per_second)
{
    std::vector<double> cycles, nanoseconds, seconds, changes, longest;
    const double nanoseconds_per_cycle = 1e9 / static_cast<double>(cycles_per_second);
    for (const RunRecord& run : runs) {
        if (!run.failure.empty()) {
            continue;
        }
        for (const ResultLine& result : run.results) {
            cycles.push_back(static_cast<double>(result.average));
            nanoseconds.push_back(static_cast<double>(result.average) * nanoseconds_per_cycle);
        }
        if (run.evaluation_seconds) {
            seconds.push_back(*run.evaluation_seconds);
            nanoseconds.push_back(*run.evaluation_seconds * 1e9 / ops_per_run);
        }
        if (run.trace) {
            changes.push_back(static_cast<double>(run.trace->holder_changes));
            longest.push_back(static_cast<double>(run.trace->longest_run));
        }
    }
    // A figure that no successful run gave stays nullopt, and spread_of is not called on an empty
    // list.
    const auto spread_if_any = [](const std::vector<double>& values) -> std::optional<Spread> {
        return values.empty() ? std::nullopt : std::optional<Spread>(spread_of(values));
    };
    return {spread_if_any(cycles), spread_if_any(nanoseconds), spread_if_any(seconds), spread_if_any(changes),
            spread_if_any(longest)};
}

int failed_runs(const ProgramReport& program)
{
    int failed = 0;
    for (const RunRecord& run : program.runs) {
        failed += run.failure.empty() ? 0 : 1;
    }
    return failed;
}
