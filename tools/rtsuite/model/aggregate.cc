/*
 * Reduces the runs of one program to the figures a report shows. A single run yields a plain mean,
 * a trimmed mean or the one figure that run_figure picks for comparisons. aggregate_runs walks the
 * runs once, skips the failed ones, gathers the values of each measure in a list and turns each
 * list that has values into a Spread, while the distributions are pooled into one. Nothing is kept
 * between calls.
 */
#include "aggregate.h"

#include <algorithm>

#include "distribution_merge.h"
#include "run_variation.h"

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

std::optional<double> trimmed_average(const RunRecord& run)
{
    if (run.histogram_layout != HistogramLayout::log_linear || run.histogram.empty()) {
        return std::nullopt;
    }
    std::uint64_t count = 0;
    for (const HistogramBucket& bucket : run.histogram) {
        count += bucket.count;
    }
    // The budget of operations still to take, counted down bucket by bucket. With a rank of 900
    // and buckets of 600 and 500 operations, the first gives 600 and the second only 300.
    std::uint64_t left = nearest_rank(count, trimmed_per_mille);
    const std::uint64_t taken = left;
    double sum = 0;
    for (const HistogramBucket& bucket : run.histogram) {
        const std::uint64_t take = std::min(left, bucket.count);
        // Half of width - 1 is added, so a bucket of width 1 stands for its own value and one of
        // width 4 for its lower bound plus 1.5.
        const double middle = static_cast<double>(bucket.lower_bound) +
                              static_cast<double>(histogram_bucket_width(bucket.lower_bound) - 1) / 2;
        sum += middle * static_cast<double>(take);
        left -= take;
        if (left == 0) {
            break;
        }
    }
    return sum / static_cast<double>(taken);
}

std::optional<double> run_figure(const RunRecord& run)
{
    // A distribution without values has no median to compare by, so such a run falls through to
    // its averages.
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
    const double nanoseconds_per_cycle = 1e9 / static_cast<double>(cycles_per_second);
    for (const RunRecord& run : runs) {
        if (!run.failure.empty()) {
            continue;
        }
        for (const ResultLine& result : run.results) {
            cycles.push_back(static_cast<double>(result.average));
            nanoseconds.push_back(static_cast<double>(result.average) * nanoseconds_per_cycle);
        }
        // Evaluation time also feeds the nanoseconds list: 2 seconds over 1000000 operations add
        // 2000 ns.
        if (run.evaluation_seconds) {
            seconds.push_back(*run.evaluation_seconds);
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
    // An empty list becomes none here, so spread_of is given at least one value.
    const auto spread_if_any = [](const std::vector<double>& values) -> std::optional<Spread> {
        return values.empty() ? std::nullopt : std::optional<Spread>(spread_of(values));
    };
    // The initialisers are positional and must follow the member order of ProgramAggregate.
    ProgramAggregate aggregate{spread_if_any(cycles),
                               spread_if_any(nanoseconds),
                               spread_if_any(seconds),
                               spread_if_any(changes),
                               spread_if_any(longest),
                               std::nullopt,
                               {},
                               HistogramLayout::log_linear,
                               coefficient_of_variation(figures)};
    if (const auto merged = pooled_distribution(series)) {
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
