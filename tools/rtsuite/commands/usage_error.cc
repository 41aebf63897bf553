/*
 * Turns a parse that CLI11 stopped into help output or a one-line mistake. It finds the innermost
 * command chosen, gathers the arguments that it and its parents left over, and reports the first
 * kind of mistake that fits. All of this is read from the state the parse left in app, so app must
 * be the object that threw the error, not parsed again since.
 */
#include "usage_error.h"

#include <algorithm>

#include "closest_name.h"
#include "command_failure.h"
#include "option_argument.h"

namespace {

// The command whose arguments were read last: the subcommand chosen, else app.
const CLI::App& chosen_command(const CLI::App& app)
{
    const CLI::App* command = &app;
    while (!command->get_subcommands().empty()) {
        command = command->get_subcommands().back();
    }
    return *command;
}

// " did you mean NAME?" with the name among known that text most likely meant, else "".
std::string suggestion(const std::string& text, const std::vector<std::string>& known, const std::string& prefix)
{
    const auto closest = closest_name(text, known);
    // The known names carry no dashes, so prefix puts them back: "jsno" can give "; did you mean
    // --json?".
    return closest ? "; did you mean " + prefix + *closest + "?" : "";
}

// "unknown option --jsno; did you mean --json?", among the long names of command's options.
std::string unknown_option(const CLI::App& command, const std::string& option)
{
    std::vector<std::string> known;
    for (const CLI::Option* defined : command.get_options()) {
        known.insert(known.end(), defined->get_lnames().begin(), defined->get_lnames().end());
    }
    // names_option has let through only arguments with another character after the dashes, so the
    // search finds one: "--jsno" becomes "jsno".
    const std::string bare = option.substr(option.find_first_not_of('-'));
    return "unknown option " + option + suggestion(bare, known, "--");
}

// The names of command's subcommands.
std::vector<std::string> command_names(const CLI::App& command)
{
    std::vector<std::string> names;
    // With a filter CLI11 returns the subcommands defined; without one it returns only those
    // parsed, as chosen_command needs.
    for (const CLI::App* subcommand : command.get_subcommands([](const CLI::App*) { return true; })) {
        names.push_back(subcommand->get_name());
    }
    return names;
}

// What command and the commands above it left over, "--" aside; the innermost first.
std::vector<std::pair<const CLI::App*, std::string>> left_over(const CLI::App& command)
{
    std::vector<std::pair<const CLI::App*, std::string>> arguments;
    for (const CLI::App* level = &command; level != nullptr; level = level->get_parent()) {
        for (const std::string& argument : level->remaining()) {
            if (argument != "--") {
                // The level is kept so that an unknown option is compared with the options of the
                // command that left it over.
                arguments.emplace_back(level, argument);
            }
        }
    }
    return arguments;
}

} // namespace

std::string usage_mistake(const CLI::App& app, const CLI::ParseError& error)
{
    const CLI::App& command = chosen_command(app);
    const auto arguments = left_over(command);
    // Options are looked for at each level before any plain word is considered, so if "--jsno" and
    // "x.json" are both left over, the option is named and not its value.
    const auto option = std::find_if(arguments.begin(), arguments.end(),
                                     [](const auto& argument) { return names_option(argument.second); });
    if (option != arguments.end()) {
        return unknown_option(*option->first, option_name(option->second));
    }
    const std::vector<std::string> commands = command_names(command);
    if (!arguments.empty()) {
        const auto& [level, word] = arguments.front();
        // A word is an unknown command only where a command was expected: it was left by the
        // innermost command, and that one has subcommands. Otherwise it is just one argument too
        // many.
        return level == &command && !commands.empty() ? "unknown command " + word + suggestion(word, commands, "")
                                                      : "unexpected argument " + word;
    }
    if (!commands.empty()) {
        std::string listed;
        for (const std::string& name : commands) {
            listed += (listed.empty() ? "" : ", ") + name;
        }
        return "a command is required: " + listed;
    }
    return error.what();
}

int end_stopped_command_line(const CLI::App& app, const CLI::ParseError& error, std::ostream& out, std::ostream& err)
{
    // CLI11 also throws for help and version requests, with exit code 0, and its own exit prints
    // them.
    if (error.get_exit_code() == 0) {
        return app.exit(error, out, err);
    }
    const CLI::App& command = chosen_command(app);
    // Comparing addresses tells whether a subcommand was chosen; if none was, the name passed is
    // empty.
    return command_failed(err, &command == &app ? "" : command.get_name(), usage_mistake(app, error), exit_refused);
}
