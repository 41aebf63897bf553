/*
 * Adds --label and refuses, while the command line is parsed, a value of the wrong length or
 * characters.
 */
#include "label_option.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::size_t longest_label = 64;

// Why text cannot be a label; empty when it can.
std::string label_refusal(const std::string& text)
{
    // The unsigned char parameter matters, as isalnum is undefined for a negative char. An empty
    // text passes all_of, hence its own test below.
    const bool safe = std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '.' || c == '_' || c == '-';
    });
    if (text.empty() || text.size() > longest_label || !safe) {
        return "\"" + text + "\" is not 1 to " + std::to_string(longest_label) +
               " letters, digits, '.', '_' and '-'";
    }
    return {};
}

} // namespace

void add_label_option(CLI::App& command, std::optional<std::string>& label)
{
    command
        .add_option("--label", label,
                    "the machine's name in rtsuite report (default: its host and kernel), recorded in the run file")
        ->option_text("NAME")
        ->check(CLI::Validator(label_refusal, "NAME"));
}
