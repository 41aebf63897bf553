#include "ab_options.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "ab_command.h"
#include "report_formats.h"
#include "run_command.h"
#include "run_setting_options.h"
#include "shell_words.h"
#include "step_failure.h"
#include "usage_error.h"

namespace {

// The group of the options that a command defines only to refuse them, as --help lists them.
const std::string refused_group = "Options of run that ab does not take";

// Add to command each option of from's that it lacks, refused with reason(option) when given.
void refuse_options_lacking(CLI::App& command, const CLI::App& from,
                            const std::function<std::string(const CLI::Option&)>& reason)
{
    for (const CLI::Option* option : from.get_options()) {
        if (command.get_option_no_throw(option->get_name()) != nullptr) {
            continue;
        }
        // Before the option is added: a reason may ask what command takes.
        const std::string why = reason(*option);
        const std::string names = option->get_name(true, true);
        CLI::Option* refused =
            option->get_items_expected_max() == 0
                ? command.add_flag(names)
                : command.add_option(names)->expected(option->get_expected_min(), option->get_expected_max());
        refused->group(refused_group)->description(why)->check(CLI::Validator([why](std::string&) { return why; }, ""));
    }
}

// The report options ab has of its own, those it refuses aside: "--json".
std::string reports_written(const CLI::App& ab)
{
    std::string written;
    for (const ReportFormat& format : report_formats()) {
        const CLI::Option* option =
            format.run_option.empty() ? nullptr : ab.get_option_no_throw(std::string(format.run_option));
        if (option != nullptr && option->get_group() != refused_group) {
            written += (written.empty() ? "" : ", ") + std::string(format.run_option);
        }
    }
    return written;
}

// Why ab takes none of run's option: a report it does not write, else a setting of run's own
// series of runs, where ab takes its runs in pairs.
std::string why_ab_lacks(const CLI::App& ab, const CLI::Option& option)
{
    const auto formats = report_formats();
    const bool report = std::any_of(formats.begin(), formats.end(),
                                    [&](const ReportFormat& format) { return format.run_option == option.get_name(); });
    return report ? "ab writes only " + reports_written(ab) : "ab takes its runs in pairs";
}

} // namespace

void refuse_run_only_options(CLI::App& ab)
{
    CLI::App run;
    SuiteSettings unused;
    ReportPaths no_reports;
    add_run_options(run, unused, no_reports, "");
    refuse_options_lacking(
        ab, run, [&](const CLI::Option& option) { return "not an option of ab: " + why_ab_lacks(ab, option); });
}

SuiteSettings side_arguments(const SuiteSettings& shared, const std::string& options)
{
    SuiteSettings arguments = shared;
    CLI::App parser;
    parser.set_help_flag();
    add_run_setting_options(parser, arguments);
    CLI::App ab;
    AbArguments unused;
    add_ab_options(ab, unused, "");
    refuse_options_lacking(parser, ab, [&](const CLI::Option& option) {
        if (option.get_group() == refused_group) {
            return "not a side's option: " + why_ab_lacks(ab, option);
        }
        return std::string(option.get_positional() ? "programs are named outside the quotes"
                                                   : "an option of ab itself, outside the quotes");
    });
    std::vector<std::string> words = shell_words(options);
    // CLI11 takes the words last first.
    std::reverse(words.begin(), words.end());
    try {
        parser.parse(words);
    } catch (const CLI::ParseError& error) {
        throw StepFailure(usage_mistake(parser, error));
    }
    return arguments;
}
