// Reading the programs' output: result lines, the evaluation time and the trace line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Everything a run printed, sorted by form.
struct ParsedOutput {
    std::vector<ResultLine> results;
    std::optional<double> evaluation_seconds;
    std::optional<std::string> trace;
    std::vector<std::string> unrecognised;
};

// Sort a run's standard output into its forms; with a trace expected, the last line of marks is it.
ParsedOutput parse_output(std::string_view out, bool trace_expected);
