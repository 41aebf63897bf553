// Reading the programs' output: result lines, the evaluation time, the trace line, the
// distribution and histogram lines and the worst lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "latency_distribution.h"
#include "worst_operations.h"

// identity, "\t: cycles - ", total, label, average
struct ResultLine {
    std::string identity;
    std::uint64_t total = 0;
    std::string label;
    std::uint64_t average = 0;

    bool operator==(const ResultLine&) const = default;
};

// A result line, or none when the line has another form.
std::optional<ResultLine> parse_result_line(std::string_view line);

// The seconds of an "evaluation time: " line, or none.
std::optional<double> parse_evaluation_time(std::string_view line);

// The identity and figures of a distribution line, the identity and buckets of a histogram line.
struct DistributionLine {
    std::string identity;
    DistributionSummary summary;
};
struct HistogramLine {
    std::string identity;
    Histogram histogram;
};

// A distribution line whose figures are in order (min ≤ p50 ≤ … ≤ max, all 0 for a count of 0),
// or none when the line has another form.
std::optional<DistributionLine> parse_distribution_line(std::string_view line);

// A histogram line whose buckets are lower bounds of histogram_bucket's, ascending, none empty; or none.
std::optional<HistogramLine> parse_histogram_line(std::string_view line);

// The identity and figures of a worst line (-W).
struct WorstLine {
    std::string identity;
    WorstOperation operation;

    bool operator==(const WorstLine&) const = default;
};

// A worst line, or none when the line has another form.
std::optional<WorstLine> parse_worst_line(std::string_view line);

// One identity's distribution: its distribution line and the histogram line right after it.
struct ParsedDistribution {
    std::string identity;
    LatencyDistribution distribution;

    bool operator==(const ParsedDistribution&) const = default;
};

// Everything a run printed, sorted by form.
struct ParsedOutput {
    std::vector<ResultLine> results;
    std::optional<double> evaluation_seconds;
    std::optional<std::string> trace;
    std::vector<ParsedDistribution> distributions; // in the order written
    std::vector<WorstLine> worst_operations;       // in the order written
    std::vector<std::string> unrecognised;
};

// Sort a run's standard output into its forms. With a trace expected, the last line of marks
// before the distribution (and worst) lines is it. A distribution line counts only with the histogram line of
// its identity right after it, whose counts add up to its count; else both are unrecognised.
ParsedOutput parse_output(std::string_view out, bool trace_expected);
