/*
 * Turns the text a benchmark program printed into a ParsedOutput. parse_output cuts the text into
 * lines, tries the distribution, histogram and worst parsers on each, finds from the end where a
 * trace line would stand, and then sorts each line into one kind. The line parsers are strict: a
 * line that departs from its form gives none rather than a partial record, and parse_output keeps
 * what no parser accepts as unrecognised. Numbers, apart from the evaluation time, go through
 * parse_count.
 */
#include "output_parse.h"

#include <charconv>
#include <cstdlib>

#include "field_list.h"
#include "result_line.h"

namespace {

// An unsigned decimal filling the whole text.
std::optional<std::uint64_t> parse_count(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes no sign or leading blank for an unsigned value and reports overflow;
    // comparing end with the end of the text also refuses "12x".
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The labels end in " - " and begin with a semicolon; between them only letters and blanks.
bool is_label(std::string_view label)
{
    // Five characters leave room for the semicolon, the closing " - " and at least one character
    // between them.
    if (label.size() < 5 || label.front() != ';' || !label.ends_with(" - ")) {
        return false;
    }
    for (char c : label) {
        if (!(c == ';' || c == ' ' || c == '\t' || c == '-' || (c >= 'a' && c <= 'z'))) {
            return false;
        }
    }
    return true;
}

// The pieces of text between the delimiters (one piece for a text without any).
std::vector<std::string_view> split(std::string_view text, std::string_view delimiter)
{
    std::vector<std::string_view> pieces;
    // Each round cuts off the text up to the next delimiter, so two delimiters in a row give an
    // empty piece, which the callers then refuse as a field or pair.
    for (size_t end; (end = text.find(delimiter)) != std::string_view::npos;) {
        pieces.push_back(text.substr(0, end));
        text.remove_prefix(end + delimiter.size());
    }
    pieces.push_back(text);
    return pieces;
}

// The fields of a record after separator in a line of identity separator "name value; ...": the
// identity, and the record with every field in the table's order, or none.
template <typename Record, std::size_t count>
std::optional<std::pair<std::string, Record>> parse_fields(std::string_view line, std::string_view separator,
                                                           const FieldName<Record> (&fields)[count])
{
    const size_t at = line.find(separator);
    // A separator at position 0 would leave the identity empty.
    if (at == std::string_view::npos || at == 0) {
        return std::nullopt;
    }
    const std::vector<std::string_view> figures = split(line.substr(at + separator.size()), field_separator);
    if (figures.size() != count) {
        return std::nullopt;
    }
    Record record{};
    for (size_t i = 0; i < count; ++i) {
        const auto& [name, field] = fields[i];
        // The blank is checked apart from the name, so a name that is only the beginning of the
        // written one does not match. It also guarantees that the substr below starts within the
        // text when a figure ends right after its name.
        if (!figures[i].starts_with(name) || figures[i].substr(name.size(), 1) != " ") {
            return std::nullopt;
        }
        const auto value = parse_count(figures[i].substr(name.size() + 1));
        if (!value) {
            return std::nullopt;
        }
        record.*field = *value;
    }
    return std::pair{std::string(line.substr(0, at)), record};
}

// The figures of a summary in the order of a distribution line, each at least the one before.
bool figures_in_order(const DistributionSummary& summary)
{
    std::uint64_t previous = 0;
    for (const auto& [name, field] : distribution_fields) {
        // The count is a number of values, not a latency, so it takes no part in the ordering.
        if (field != &DistributionSummary::count) {
            if (summary.*field < previous) {
                return false;
            }
            previous = summary.*field;
        }
    }
    // A summary of no values is accepted only with a maximum of 0.
    return summary.count != 0 || summary.max == 0;
}

// A histogram that describes the summary's values: as many, the extremes in its first and last bucket.
bool histogram_matches(const Histogram& histogram, const DistributionSummary& summary)
{
    std::uint64_t values = 0;
    for (const HistogramBucket& bucket : histogram) {
        // A sum that wrapped around could equal the stated count by accident, so overflow refuses
        // the histogram.
        if (__builtin_add_overflow(values, bucket.count, &values)) {
            return false;
        }
    }
    // An empty histogram passes only for a summary whose count is 0. Otherwise the first and last
    // bucket must be the ones that min and max fall into.
    return values == summary.count &&
           (histogram.empty() || (histogram.front().lower_bound == histogram_bucket(summary.min) &&
                                  histogram.back().lower_bound == histogram_bucket(summary.max)));
}

// Digits and capital A to F only; an empty line passes too.
bool is_trace_marks(std::string_view line)
{
    for (char c : line) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<ResultLine> parse_result_line(std::string_view line)
{
    const size_t separator = line.find(cycles_separator);
    if (separator == std::string_view::npos || separator == 0) {
        return std::nullopt;
    }
    const std::string_view rest = line.substr(separator + cycles_separator.size());
    const size_t total_end = rest.find(';');
    // The average is found from the right because the label contains blanks itself. For "5000; avg
    // - 50" the total is 5000, the label "; avg - " with its final blank, and the average 50.
    const size_t average_start = rest.rfind(' ');
    if (total_end == std::string_view::npos || average_start == std::string_view::npos || average_start < total_end) {
        return std::nullopt;
    }
    const auto total = parse_count(rest.substr(0, total_end));
    const std::string_view label = rest.substr(total_end, average_start + 1 - total_end);
    const auto average = parse_count(rest.substr(average_start + 1));
    if (!total || !average || !is_label(label)) {
        return std::nullopt;
    }
    return ResultLine{std::string(line.substr(0, separator)), *total, std::string(label), *average};
}

std::optional<DistributionLine> parse_distribution_line(std::string_view line)
{
    auto parsed = parse_fields(line, distribution_separator, distribution_fields);
    if (!parsed || !figures_in_order(parsed->second)) {
        return std::nullopt;
    }
    return DistributionLine{std::move(parsed->first), parsed->second};
}

std::optional<WorstLine> parse_worst_line(std::string_view line)
{
    auto parsed = parse_fields(line, worst_separator, worst_operation_fields);
    if (!parsed) {
        return std::nullopt;
    }
    return WorstLine{std::move(parsed->first), parsed->second};
}

std::optional<HistogramLine> parse_histogram_line(std::string_view line)
{
    // The form for no values is tried first and gives an empty histogram; the size test demands an
    // identity before it.
    if (line.ends_with(empty_histogram_separator) && line.size() > empty_histogram_separator.size()) {
        return HistogramLine{std::string(line.substr(0, line.size() - empty_histogram_separator.size())), {}};
    }
    const size_t separator = line.find(histogram_separator);
    if (separator == std::string_view::npos || separator == 0) {
        return std::nullopt;
    }
    HistogramLine parsed{std::string(line.substr(0, separator)), {}};
    for (const std::string_view pair : split(line.substr(separator + histogram_separator.size()), " ")) {
        const size_t colon = pair.find(':');
        const auto lower_bound = parse_count(pair.substr(0, colon));
        // No colon leaves no count: the empty text is not one.
        const auto count = parse_count(colon == std::string_view::npos ? std::string_view() : pair.substr(colon + 1));
        // Each lower bound must be the start of its own bucket and greater than the one before, so
        // duplicates and unsorted pairs are refused, as are buckets with a count of 0. Code that
        // walks the histogram can rely on that order.
        if (!lower_bound || !count || *count == 0 || histogram_bucket(*lower_bound) != *lower_bound ||
            (!parsed.histogram.empty() && parsed.histogram.back().lower_bound >= *lower_bound)) {
            return std::nullopt;
        }
        parsed.histogram.push_back({*lower_bound, *count});
    }
    return parsed;
}

std::optional<double> parse_evaluation_time(std::string_view line)
{
    constexpr std::string_view prefix = "evaluation time: ";
    constexpr std::string_view suffix = " sec.";
    // The size test makes sure that prefix and suffix do not overlap and that some text is left
    // between them.
    if (!line.starts_with(prefix) || !line.ends_with(suffix) || line.size() <= prefix.size() + suffix.size()) {
        return std::nullopt;
    }
    // strtod needs a terminated string, which a view into the line does not give.
    const std::string number(line.substr(prefix.size(), line.size() - prefix.size() - suffix.size()));
    char* end = nullptr;
    const double seconds = std::strtod(number.c_str(), &end);
    if (end != number.c_str() + number.size()) {
        return std::nullopt;
    }
    return seconds;
}

ParsedOutput parse_output(std::string_view out, bool trace_expected)
{
    // Each line with what it says as a distribution, a histogram and a worst line, each read once.
    struct Line {
        std::string_view text;
        std::optional<DistributionLine> distribution;
        std::optional<HistogramLine> histogram;
        std::optional<WorstLine> worst;
    };
    std::vector<Line> lines;
    while (!out.empty()) {
        const size_t end = out.find('\n');
        const std::string_view text = out.substr(0, end);
        lines.push_back({text, parse_distribution_line(text), parse_histogram_line(text), parse_worst_line(text)});
        // A last line without a newline still counts, and a final newline adds no empty line after
        // it.
        out = end == std::string_view::npos ? std::string_view() : out.substr(end + 1);
    }
    // The distribution and worst lines come last, after the trace.
    size_t trace_line = lines.size();
    // Steps back over the closing block. For a result, a trace, a distribution and a histogram
    // line, trace_line goes from 4 to 2, and the step below makes it 1, the trace.
    while (trace_line > 0 &&
           (lines[trace_line - 1].distribution || lines[trace_line - 1].histogram || lines[trace_line - 1].worst)) {
        --trace_line;
    }
    // lines.size() matches no index in the loop and so stands for no trace line.
    trace_line = trace_expected && trace_line > 0 ? trace_line - 1 : lines.size();
    ParsedOutput parsed;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::optional<DistributionLine>& distribution = lines[i].distribution;
        // A histogram is considered only directly after a distribution line. The pointer is not
        // const because its buckets are moved out below.
        HistogramLine* const histogram =
            distribution && i + 1 < lines.size() && lines[i + 1].histogram ? &*lines[i + 1].histogram : nullptr;
        const std::string_view text = lines[i].text;
        // Both lines must name the same identity and agree in their figures. If they do not,
        // neither is stored as a distribution and each goes on through the remaining branches by
        // itself.
        if (histogram != nullptr && histogram->identity == distribution->identity &&
            histogram_matches(histogram->histogram, distribution->summary)) {
            parsed.distributions.push_back(
                {distribution->identity, {distribution->summary, std::move(histogram->histogram)}});
            // The histogram line was consumed together with its distribution, so the loop passes
            // over it.
            ++i;
        } else if (lines[i].worst) {
            parsed.worst_operations.push_back(std::move(*lines[i].worst));
        } else if (auto result = parse_result_line(text)) {
            parsed.results.push_back(std::move(*result));
        } else if (auto seconds = parse_evaluation_time(text)) {
            // A later evaluation time replaces an earlier one.
            parsed.evaluation_seconds = seconds;
        } else if (i == trace_line && is_trace_marks(text)) {
            // Marks are accepted only at the expected position; the same characters on another
            // line end up as unrecognised.
            parsed.trace = std::string(text);
        } else {
            parsed.unrecognised.emplace_back(text);
        }
    }
    return parsed;
}
