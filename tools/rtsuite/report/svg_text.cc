/*
 * Measures and escapes text for the SVG charts and maps nanoseconds to places on a logarithmic
 * axis.
 */
#include "svg_text.h"

#include <algorithm>
#include <cmath>

#include "number_text.h"

double text_width(const std::string& text)
{
    const auto letters = std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
    return letter_width * static_cast<double>(letters);
}

std::string escape_xml(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string decade_label(int exponent)
{
    static const char* const units[] = {"ns", "µs", "ms", "s"};
    // Exponent 4 gives unit 1 and 10^1, "10 µs"; from 9 up the unit stays seconds.
    const int unit = std::min(exponent / 3, 3);
    return format_number(std::pow(10.0, exponent - 3 * unit), "%.0f") + " " + units[unit];
}

// Values below 1 count as 1, so no logarithm is negative: 250 and 42000 give low 2 and high 5.
// Keeping high at least low + 1 means fraction never divides by zero.
DecadeAxis::DecadeAxis(double smallest, double largest)
    : low(static_cast<int>(std::floor(std::log10(std::max(smallest, 1.0))))),
      high(std::max(low + 1, static_cast<int>(std::ceil(std::log10(std::max(largest, 1.0))))))
{
}

double DecadeAxis::fraction(double ns) const
{
    return std::clamp((std::log10(std::max(ns, 1.0)) - low) / (high - low), 0.0, 1.0);
}
