#include "option_argument.h"

#include <cctype>

namespace {

// A character that begins an option's name where CLI11 takes an argument for an option; "=" too
// begins none here, since its name would be empty.
bool begins_name(char c)
{
    return c != '-' && c != '!' && c != '=' && c != ' ' && c != '\n';
}

} // namespace

bool names_option(std::string_view argument)
{
    if (argument.starts_with("--")) {
        return argument.size() > 2 && begins_name(argument[2]);
    }
    return argument.size() > 1 && argument[0] == '-' && begins_name(argument[1]) &&
           std::isdigit(static_cast<unsigned char>(argument[1])) == 0;
}

std::string option_name(std::string_view argument)
{
    return std::string(argument.substr(0, argument.find('=')));
}
