#include "usage_lines.h"

#include <algorithm>

namespace {

// What an option's value is called: its own name for it, else its choices, else a word for its type.
std::string value_word(const CLI::Option& option)
{
    if (!option.get_option_text().empty()) {
        return option.get_option_text();
    }
    const std::string type = option.get_type_name();
    const size_t open = type.find('{');
    const size_t close = type.find('}', open);
    if (open != std::string::npos && close != std::string::npos) {
        std::string choices = type.substr(open + 1, close - open - 1);
        std::replace(choices.begin(), choices.end(), ',', '|');
        return choices;
    }
    // A validator's own word: "TEXT:DIR".
    const std::string named = type.substr(type.find(':') + 1);
    if (type.find(':') != std::string::npos &&
        std::all_of(named.begin(), named.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
        return named;
    }
    if (type.starts_with("INT") || type.starts_with("UINT")) {
        return "N";
    }
    return type.starts_with("FLOAT") ? "NUMBER" : "VALUE";
}

// An option as the usage line shows it: "[--repeat N]", "[--trace]", "--base VALUE", "[PROGRAM...]".
std::string option_usage(const CLI::Option& option)
{
    std::string text;
    if (option.get_positional()) {
        text = option.get_name() + (option.get_items_expected_max() > 1 ? "..." : "");
    } else if (option.get_items_expected_max() == 0) {
        // A flag, or one whose value is attached (--explain=K).
        text = "--" + option.get_lnames().front() + option.get_option_text();
    } else {
        text = "--" + option.get_lnames().front() + " " + value_word(option);
    }
    return option.get_required() ? text : "[" + text + "]";
}

} // namespace

std::string usage_line(const CLI::App& command)
{
    std::string line = "rtsuite " + command.get_name();
    const CLI::Option* help = command.get_help_ptr();
    for (const CLI::Option* option : command.get_options()) {
        // Those outside --help's group, the command's own, are there to be refused.
        if (option == help || option->get_group() != help->get_group()) {
            continue;
        }
        line += " " + option_usage(*option);
    }
    return line;
}

std::string usage_lines(const CLI::App& app)
{
    std::string lines = "Usage of each command:\n";
    for (const CLI::App* command : app.get_subcommands({})) {
        lines += "  " + usage_line(*command) + "\n";
    }
    return lines;
}
