/*
 * Turns list text into processor numbers and back, and words the refusal when some requested
 * numbers are not permitted. Parsing splits the text at commas and hands each item to one helper,
 * which appends to a shared vector or returns a reason; the first reason ends the parse. Sorting
 * and removing duplicates wait until the last item is in, so items may overlap or come in any
 * order.
 */
#include "cpu_list.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>

namespace {

// A processor number of decimal digits alone, or none.
std::optional<int> read_cpu_number(std::string_view text)
{
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // Anything beyond the mask reads as the first number past it, which keeps stride sums in range.
    int number = 0;
    // 5000 and a number too long for an int both come back as 1024; from_chars reports the second
    // as out of range.
    const std::errc error = std::from_chars(text.data(), text.data() + text.size(), number).ec;
    return error == std::errc() ? std::min(number, last_cpu_in_mask + 1) : last_cpu_in_mask + 1;
}

// Add the processors of one item to cpus; the reason it is refused, or "".
std::string add_item(std::string_view item, std::vector<int>& cpus)
{
    std::string quoted(1, '"');
    quoted.append(item).push_back('"');
    if (item.empty()) {
        return "empty item in the processor list";
    }
    const size_t dash = item.find('-');
    // The colon is looked for after the dash, so in 1:2-3 the first number is read as 1:2 and
    // refused for not being digits alone.
    const size_t colon = item.find(':', dash == std::string_view::npos ? 0 : dash);
    if (colon != std::string_view::npos && dash == std::string_view::npos) {
        return quoted + ": a stride needs a range (N-M:S)";
    }
    const std::optional<int> first = read_cpu_number(item.substr(0, dash));
    std::optional<int> last = first;
    std::optional<int> stride = 1;
    if (dash != std::string_view::npos) {
        last = read_cpu_number(item.substr(dash + 1, colon == std::string_view::npos ? colon : colon - dash - 1));
        if (colon != std::string_view::npos) {
            stride = read_cpu_number(item.substr(colon + 1));
        }
    }
    if (!first || !last || !stride) {
        return quoted + " is not a processor number, N-M or N-M:S";
    }
    if (*last > last_cpu_in_mask) {
        return quoted + " goes beyond processor " + std::to_string(last_cpu_in_mask) +
               ", the last an affinity mask holds";
    }
    if (*first > *last) {
        return quoted + " runs backwards";
    }
    if (*stride == 0) {
        return quoted + " has stride 0";
    }
    // The stride is 1 to 1024 here, so cpu ends no higher than 2047. A stride cut down to 1024
    // still yields the first number alone, as the larger one would.
    for (int cpu = *first; cpu <= *last; cpu += *stride) {
        cpus.push_back(cpu);
    }
    return "";
}

} // namespace

CpuListParse parse_cpu_list(std::string_view text)
{
    if (text.empty()) {
        return {{}, "empty processor list"};
    }
    CpuListParse parsed;
    for (size_t start = 0;;) {
        const size_t comma = text.find(',', start);
        const std::string_view item = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
        parsed.error = add_item(item, parsed.cpus);
        if (!parsed.error.empty()) {
            // Processors of earlier items are dropped with the error, so a refused list does not
            // come back half read.
            return {{}, parsed.error};
        }
        if (comma == std::string_view::npos) {
            break;
        }
        // After a trailing comma start equals the text's length, and the empty item found there is
        // refused.
        start = comma + 1;
    }
    std::sort(parsed.cpus.begin(), parsed.cpus.end());
    parsed.cpus.erase(std::unique(parsed.cpus.begin(), parsed.cpus.end()), parsed.cpus.end());
    return parsed;
}

std::string format_cpu_list(const std::vector<int>& cpus)
{
    std::string text;
    for (size_t first = 0; first < cpus.size();) {
        size_t last = first;
        while (last + 1 < cpus.size() && cpus[last + 1] == cpus[last] + 1) {
            ++last;
        }
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(cpus[first]);
        // A pair stays two numbers, as taskset writes it; a longer run becomes a range.
        if (last - first >= 2) {
            // For 0,1,2,5,6 the first run spans two steps and becomes 0-2, while 5 and 6 are
            // written singly.
            text += '-';
            text += std::to_string(cpus[last]);
            first = last + 1;
        } else {
            ++first;
        }
    }
    return text;
}

std::optional<std::string> cpus_refusal(const std::vector<int>& requested, const std::vector<int>& permitted)
{
    std::vector<int> outside;
    // set_difference relies on both lists being ascending; out of order, it could report permitted
    // processors as outside.
    std::set_difference(requested.begin(), requested.end(), permitted.begin(), permitted.end(),
                        std::back_inserter(outside));
    if (outside.empty()) {
        return std::nullopt;
    }
    return (outside.size() == 1 ? "processor " + format_cpu_list(outside) + " is"
                                : "processors " + format_cpu_list(outside) + " are") +
           " not among those this process may run on (" + format_cpu_list(permitted) + ")";
}
