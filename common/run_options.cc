/*
 * Turns a table of options into a getopt string, stores what the command line gives through the
 * table's pointers, and holds the exits for failures. Values pass from read_run_options through
 * parse_int_option to convert_int, which only reports failure; its caller ends the run.
 */
#include "run_options.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

void read_run_options(int argc, char* argv[], std::initializer_list<RunOption> options)
{
    std::string option_string;
    for (const RunOption& option : options) {
        option_string += option.letter;
        if (option.kind == RunOption::Kind::value) {
            // The colon tells getopt that the letter takes a value.
            option_string += ':';
        }
    }
    int letter;
    while ((letter = getopt(argc, argv, option_string.c_str())) != -1) {
        const RunOption* matched = nullptr;
        for (const RunOption& option : options) {
            if (option.letter == letter) {
                matched = &option;
            }
        }
        // For an unknown letter or a missing value getopt returns '?', which leaves matched null
        // unless an option uses that character.
        if (matched == nullptr) {
            exit_with_message("parse command line failed");
        }
        if (matched->kind == RunOption::Kind::value) {
            // A number below 1 is ignored without an error: setting and implied both keep what
            // they had.
            if (parse_int_option(optarg, *matched->setting) && matched->implied != nullptr) {
                *matched->implied = 1;
            }
        } else {
            *matched->setting = 1;
        }
    }
}

bool convert_int(const char* text, int& value)
{
    // strtol with base 0 is the conversion that "%i" is defined by, without its undefined
    // behaviour for numbers that do not fit.
    char* end;
    // strtol leaves errno alone on success, so an old ERANGE would look like an overflow.
    errno = 0;
    const long converted = std::strtol(text, &end, 0);
    // The INT limits matter where long has 64 bits. "0x10" gives 16, "010" gives 8 and "12ab"
    // gives 12, while "ab" leaves end at text and fails.
    if (end == text || errno == ERANGE || converted < INT_MIN || converted > INT_MAX) {
        return false;
    }
    value = static_cast<int>(converted);
    return true;
}

bool parse_int_option(const char* text, int& setting)
{
    int value;
    if (!convert_int(text, value)) {
        exit_with_message("parse command line error");
    }
    if (value < 1) {
        return false;
    }
    setting = value;
    return true;
}

void exit_with_message(const char* text, LineEnd end)
{
    std::cout << text;
    if (end == LineEnd::newline) {
        std::cout << std::endl;
    } else {
        std::cout << std::flush;
    }
    std::exit(1);
}

void exit_with_error(const char* text)
{
    std::perror(text);
    std::exit(1);
}

void exit_with_error(const char* text, int error_number)
{
    // perror takes its description from errno.
    errno = error_number;
    exit_with_error(text);
}
