// Command-line options of the benchmark programs, and the two ways a run ends after a failure.
#pragma once

#include <initializer_list>

// One option letter and the run setting it writes.
struct RunOption {
    enum class Kind {
        value, // -x value, read by parse_int_option
        flag,  // -x alone, sets the setting to 1
    };
    char letter;
    int* setting;
    Kind kind;
    int* implied = nullptr; // turned on as well once the option has stored a value
};

// An option that takes a number: -x value.
constexpr RunOption value_option(char letter, int* setting)
{
    return {letter, setting, RunOption::Kind::value};
}

// An option that takes a number and, once it has stored one, turns another setting on as well:
// -x value.
constexpr RunOption value_option_implying(char letter, int* setting, int* implied)
{
    return {letter, setting, RunOption::Kind::value, implied};
}

// An option that takes nothing and turns a setting on: -x.
constexpr RunOption flag_option(char letter, int* setting)
{
    return {letter, setting, RunOption::Kind::flag};
}

// Read the options with getopt, applying each in the order given; a letter outside the table or a
// missing value ends the run with "parse command line failed".
void read_run_options(int argc, char* argv[], std::initializer_list<RunOption> options);

// Convert text as "%i" does (blanks, sign, 0x hexadecimal, 0 octal, trailing characters ignored);
// false when it holds no number, or one outside the signed 32-bit range.
bool convert_int(const char* text, int& value);

// Read text as convert_int does and store it in setting when it is 1 or more; whether it stored it.
// No number, or one outside the signed 32-bit range, ends the run with "parse command line error".
bool parse_int_option(const char* text, int& setting);

// How a message ends.
enum class LineEnd {
    newline, // end of line and flush
    none,    // flush only
};

// Write text to standard output, with end of line unless told otherwise, and exit with status 1.
[[noreturn]] void exit_with_message(const char* text, LineEnd end = LineEnd::newline);

// Write text, ": " and the description of errno to standard error, as perror does, and exit with status 1.
[[noreturn]] void exit_with_error(const char* text);

// The same for a call that returns its error number instead of setting errno (the pthread calls).
[[noreturn]] void exit_with_error(const char* text, int error_number);
