/*
 * Decides whether a finished run counts, from how its process ended and what it printed. The
 * output is parsed once; its figures are copied into the record, and then the same parse is
 * checked against the program's kind and the run's options. The first reason found becomes the
 * run's failure, and an empty one means that the run counts. The figures are filled in either way,
 * so a failed run can still hold some.
 */
#include "run_judgement.h"

#include <algorithm>

#include "distribution_merge.h"
#include "output_parse.h"
#include "trace_summary.h"

namespace {

// Why the run's distributions do not answer its result lines, or "": one for each identity, of the
// operations its thread recorded.
std::string check_distributions(const BenchmarkProgram& program, const RunOptions& options, const ParsedOutput& parsed)
{
    // One expected count serves for all identities, so every measuring thread has to have recorded
    // the same number of operations.
    const std::uint64_t expected = recorded_operations(program, options.ops);
    for (const ResultLine& result : parsed.results) {
        const auto count = std::count_if(parsed.distributions.begin(), parsed.distributions.end(),
                                         [&](const ParsedDistribution& d) { return d.identity == result.identity; });
        if (count != 1) {
            return std::to_string(count) + " distributions for " + result.identity;
        }
    }
    // The loop above goes by the result lines alone, so a distribution with an identity none of
    // them has gets past it. Results A and B with distributions A, B and C show up here as 3
    // against 2.
    if (parsed.distributions.size() != parsed.results.size()) {
        return "a distribution without a result line";
    }
    for (const ParsedDistribution& distribution : parsed.distributions) {
        if (distribution.distribution.summary.count != expected) {
            return "the distribution of " + distribution.identity + " holds " +
                   std::to_string(distribution.distribution.summary.count) + " operations, not " +
                   std::to_string(expected);
        }
    }
    return "";
}

// The order of the checks sets which reason is told: how the process ended comes before what it
// printed, since a run cut short can also lack lines. A run both timed out and ended by a signal
// is put down to the time limit.
std::string describe_failure(const BenchmarkProgram& program, const RunOptions& options, const RunRecord& run,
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
    if (program.measures_cycles && parsed.results.empty()) {
        return "no result line";
    }
    if (!program.measures_cycles && !parsed.evaluation_seconds) {
        return "no evaluation time";
    }
    if (options.trace && !parsed.trace) {
        return "no trace line";
    }
    if (options.distribution) {
        return check_distributions(program, options, parsed);
    }
    if (!parsed.distributions.empty()) {
        return "distributions it was not asked for";
    }
    return "";
}

} // namespace

void judge_run(const BenchmarkProgram& program, const RunOptions& options, RunRecord& run)
{
    const ParsedOutput parsed = parse_output(run.out, options.trace);
    run.results = parsed.results;
    run.evaluation_seconds = parsed.evaluation_seconds;
    if (parsed.trace) {
        run.trace = summarise_trace(*parsed.trace);
    }
    std::vector<LatencyDistribution> series;
    for (const ParsedDistribution& distribution : parsed.distributions) {
        series.push_back(distribution.distribution);
    }
    // The record keeps one distribution pooled from all of the run's, while the check for failures
    // still looks at each on its own.
    if (const auto merged = pooled_distribution(series)) {
        run.distribution = merged->summary;
        run.histogram = merged->histogram;
    }
    run.failure = describe_failure(program, options, run, parsed);
}
