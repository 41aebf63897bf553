// Checks of an option's number that say what the option takes, "--repeat: abc is not a whole number
// from 1 to 1000", where CLI::Range would call a word that is no number out of range. A value that
// passes is written back as plain decimal, so that CLI11's conversion, which reads 010 as octal and
// -1 as the largest unsigned number, stores the number that was checked. Give them to an option
// with transform(): check() hands a validator a copy, so the text converted would be the one given.
#pragma once

#include <CLI/CLI.hpp>

#include <charconv>
#include <limits>
#include <string>

// value as the shortest decimal that reads back as it: "1000", "0.001".
template <typename Number>
std::string decimal_text(Number value)
{
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Numbers of the type from low to high, which takes describes for the refusal and the help.
template <typename Number>
CLI::Validator number_check(Number low, Number high, const std::string& takes)
{
    return {[=](std::string& text) {
                Number value{};
                const char* const end = text.data() + text.size();
                const auto [stop, error] = std::from_chars(text.data(), end, value);
                // Written so that NaN fails it.
                if (error != std::errc() || stop != end || !(value >= low && value <= high)) {
                    return text + " is not " + takes;
                }
                text = decimal_text(value);
                return std::string();
            },
            takes};
}

// A whole number from low to high, for an option of type Integer.
template <typename Integer>
CLI::Validator whole_number(Integer low, Integer high)
{
    return number_check(low, high, "a whole number from " + decimal_text(low) + " to " + decimal_text(high));
}

// Any whole number that an Integer holds.
template <typename Integer>
CLI::Validator whole_number()
{
    return whole_number(std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max());
}

// A finite number.
CLI::Validator number();

// A number from low to high.
CLI::Validator number(double low, double high);
