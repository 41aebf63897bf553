/*
 * Tells options from values among command-line arguments, and cuts an option's name off at its
 * first equals sign.
 */
#include "option_argument.h"

#include <cctype>

bool names_option(std::string_view argument)
{
    if (argument.size() < 2 || argument[0] != '-') {
        return false;
    }
    // A negative number such as -5 counts as a value, as do a lone - and --.
    return argument[1] == '-' ? argument.size() > 2 : std::isdigit(static_cast<unsigned char>(argument[1])) == 0;
}

std::string option_name(std::string_view argument)
{
    return std::string(argument.substr(0, argument.find('=')));
}
