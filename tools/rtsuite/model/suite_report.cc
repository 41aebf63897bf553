/*
 * Turns what the benchmark programs printed into figures, decides whether each run succeeded, and
 * describes the machine and time of the report. judge_run comes first for each run: it parses the
 * output, stores the figures in the record and sets failure, which stays empty for a good run.
 * aggregate_runs and failed_runs then go by that string, so they need judged runs.
 */
#include "suite_report.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>

#include "build_version.h"
#include "cycle_rate.h"
#include "distribution_merge.h"
#include "run_variation.h"

namespace {

std::string processor_model()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.starts_with("model name")) {
            const size_t colon = line.find(':');
            // Skips the colon and the space after it. The bound keeps substr from throwing on a
            // line that ends at the colon; one that ends after the space gives an empty name.
            if (colon != std::string::npos && colon + 2 <= line.size()) {
                return line.substr(colon + 2);
            }
        }
    }
    return "unknown";
}

// Why the run's distributions do not answer its result lines, or "": one for each identity, of the
// operations its thread recorded.
std::string check_distributions(const BenchmarkProgram& program, const RunOptions& options, const ParsedOutput& parsed)
{
    const std::uint64_t expected = recorded_operations(program, options.ops);
    for (const ResultLine& result : parsed.results) {
        const auto count = std::count_if(parsed.distributions.begin(), parsed.distributions.end(),
                                         [&](const ParsedDistribution& d) { return d.identity == result.identity; });
        if (count != 1) {
            return std::to_string(count) + " distributions for " + result.identity;
        }
    }
    // The loop above starts from the result lines and would miss a distribution whose identity has
    // none, such as the third of three distributions beside two results.
    if (parsed.distributions.size() != parsed.results.size()) {
        return "a distribution without a result line";
    }
    for (const ParsedDistribution& distribution : parsed.distributions) {
        if (distribution.distribution.summary.count != expected) {
            return "the distribution of " + distribution.identity + " holds " +
                   std::to_string(distribution.distribution.summary.count) + " operations, not " + std::to_string(expected);
        }
    }
    return "";
}

std::string describe_failure(const BenchmarkProgram& program, const RunOptions& options, const RunRecord& run,
                             const ParsedOutput& parsed)
{
    // The first reason that applies is the one reported, so the way the process ended comes before
    // gaps in its output, which may merely follow from it.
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
    if (options.trace && program.has_trace && !parsed.trace) {
        return "no trace line";
    }
    if (options.distribution && measures_cycles(program)) {
        return check_distributions(program, options, parsed);
    }
    // Reached only when no distribution was requested or the program does not measure cycles, so
    // one that turns up is unexpected.
    if (!parsed.distributions.empty()) {
        return "distributions it was not asked for";
    }
    return "";
}

// The distributions of the series pooled, or none when there are none.
std::optional<LatencyDistribution> pooled(const std::vector<LatencyDistribution>& series)
{
    // Keeps merge_distributions from being called with an empty series.
    if (series.empty()) {
        return std::nullopt;
    }
    return merge_distributions(series);
}

} // namespace

MachineInfo describe_machine()
{
    utsname system;
    uname(&system);
    // The values go by position, so their order must follow the members of MachineInfo. The last
    // one, the check, starts out as none.
    return {system.nodename,
            processor_model(),
            static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN)),
            std::string(system.sysname) + " " + system.release + " " + system.machine,
            cycles_per_second(),
            rtsuite_version,
            rtsuite_build_type,
            std::nullopt};
}

std::string local_time_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    // strftime's offset is +hhmm; ISO 8601's extended form, which Google Benchmark writes, is +hh:mm.
    const size_t length = std::strlen(text);
    // Splits before the last two digits, so an offset of +0230 becomes +02:30.
    std::string date(text, length - 2);
    date += ':';
    date.append(text + length - 2);
    return date;
}

void judge_run(const BenchmarkProgram& program, const RunOptions& options, RunRecord& run)
{
    // A trace is expected under the same condition by which describe_failure later demands one.
    const ParsedOutput parsed = parse_output(run.out, options.trace && program.has_trace);
    run.results = parsed.results;
    run.evaluation_seconds = parsed.evaluation_seconds;
    if (parsed.trace) {
        run.trace = summarise_trace(*parsed.trace);
    }
    std::vector<LatencyDistribution> series;
    for (const ParsedDistribution& distribution : parsed.distributions) {
        series.push_back(distribution.distribution);
    }
    if (const auto merged = pooled(series)) {
        run.distribution = merged->summary;
        run.histogram = merged->histogram;
    }
    // Comes last, and needs the exit status, signal and time-out already in the record. The
    // figures above are stored even for a run that fails, so whoever uses them has to look at
    // failure first.
    run.failure = describe_failure(program, options, run, parsed);
}

std::optional<double> mean_average(const RunRecord& run)
{
    if (run.results.empty()) {
        return std::nullopt;
    }
    double sum = 0;
    for (const ResultLine& result : run.results) {
        sum += static_cast<double>(result.average);
    }
    return sum / static_cast<double>(run.results.size());
}

// Gives one figure per run: the median of its operations, else the mean of its result lines, else
// its evaluation time. The first two are in cycles and the last in seconds, so figures compare
// only between runs that yield the same kind.
std::optional<double> run_figure(const RunRecord& run)
{
    // A distribution with a count of 0 has a p50 of 0, which is no measurement, so the next source
    // is tried.
    if (run.distribution && run.distribution->count > 0) {
        return static_cast<double>(run.distribution->p50);
    }
    if (const auto average = mean_average(run)) {
        return average;
    }
    return run.evaluation_seconds;
}

ProgramAggregate aggregate_runs(const std::vector<RunRecord>& runs, int ops_per_run, std::uint64_t cycles_per_second)
{
    std::vector<double> cycles, nanoseconds, seconds, changes, longest, figures;
    std::vector<LatencyDistribution> series;
    // At 2500000000 cycles per second a cycle lasts 0.4 ns, so an average of 100 cycles counts as
    // 40 ns. The rate must not be zero.
    const double nanoseconds_per_cycle = 1e9 / static_cast<double>(cycles_per_second);
    for (const RunRecord& run : runs) {
        if (!run.failure.empty()) {
            continue;
        }
        // Each result line adds its own value, so these spreads cover the lines within a run as
        // well as the runs; figures gets at most one value per run.
        for (const ResultLine& result : run.results) {
            cycles.push_back(static_cast<double>(result.average));
            nanoseconds.push_back(static_cast<double>(result.average) * nanoseconds_per_cycle);
        }
        if (run.evaluation_seconds) {
            seconds.push_back(*run.evaluation_seconds);
            // The time covers the whole run, so it is divided among the operations: 0.5 s over
            // 1000000 operations is 500 ns each.
            nanoseconds.push_back(*run.evaluation_seconds * 1e9 / ops_per_run);
        }
        if (run.trace) {
            changes.push_back(static_cast<double>(run.trace->holder_changes));
            longest.push_back(static_cast<double>(run.trace->longest_run));
        }
        if (run.distribution) {
            series.push_back({*run.distribution, run.histogram});
        }
        if (const auto figure = run_figure(run)) {
            figures.push_back(*figure);
        }
    }
    // spread_of gives zeros for no values, which would look like a measured 0; none keeps the two
    // apart.
    const auto spread_if_any = [](const std::vector<double>& values) -> std::optional<Spread> {
        return values.empty() ? std::nullopt : std::optional<Spread>(spread_of(values));
    };
    // Filled by position in the order of the members; the distribution and histogram stay empty
    // until the pooled series below supplies them. The variation is none with fewer than two
    // figures.
    ProgramAggregate aggregate{spread_if_any(cycles), spread_if_any(nanoseconds), spread_if_any(seconds),
                               spread_if_any(changes), spread_if_any(longest), std::nullopt, {},
                               coefficient_of_variation(figures)};
    if (const auto merged = pooled(series)) {
        aggregate.distribution = merged->summary;
        aggregate.histogram = merged->histogram;
    }
    return aggregate;
}

int failed_runs(const ProgramReport& program)
{
    int failed = 0;
    for (const RunRecord& run : program.runs) {
        failed += run.failure.empty() ? 0 : 1;
    }
    return failed;
}
