/*
 * Splits a program's standard output into lines and sorts them by form. parse_output tries each
 * line as a result line, then as an evaluation time, and last as trace marks; whatever fits none
 * of these is kept as unrecognised. The number parsers accept only text they consume whole, so
 * "12x" is no figure and its line ends up unrecognised.
 */
#include "output_parse.h"

#include <charconv>
#include <cstdlib>

#include "result_line.h"

namespace {

// An unsigned decimal filling the whole text.
std::optional<std::uint64_t> parse_count(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it can't use and reports overflow as an error, so
    // the end check is what rejects "12x".
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The labels end in " - " and begin with a semicolon; between them only letters and blanks.
bool is_label(std::string_view label)
{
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

bool is_trace_marks(std::string_view line)
{
    // An empty line passes, as no character fails.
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
    // The average follows the last blank, and the label keeps that blank because it must end in "
    // - ".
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

std::optional<double> parse_evaluation_time(std::string_view line)
{
    constexpr std::string_view prefix = "evaluation time: ";
    constexpr std::string_view suffix = " sec.";
    // The size test keeps prefix and suffix from sharing the blank: "evaluation time: sec."
    // matches both, but has 21 characters against their 22.
    if (!line.starts_with(prefix) || !line.ends_with(suffix) || line.size() <= prefix.size() + suffix.size()) {
        return std::nullopt;
    }
    // strtod needs a terminated string, which a view into the output isn't.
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
    ParsedOutput parsed;
    std::vector<std::string_view> lines;
    while (!out.empty()) {
        const size_t end = out.find('\n');
        lines.push_back(out.substr(0, end));
        // A final line without a newline is kept, and a trailing newline adds no empty line.
        out = end == std::string_view::npos ? std::string_view() : out.substr(end + 1);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool last = i + 1 == lines.size();
        if (auto result = parse_result_line(lines[i])) {
            parsed.results.push_back(std::move(*result));
        } else if (auto seconds = parse_evaluation_time(lines[i])) {
            // Of several evaluation times the last one stays.
            parsed.evaluation_seconds = seconds;
        } else if (trace_expected && last && is_trace_marks(lines[i])) {
            parsed.trace = std::string(lines[i]);
        } else {
            parsed.unrecognised.emplace_back(lines[i]);
        }
    }
    return parsed;
}
