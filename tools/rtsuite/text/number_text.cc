/*
 * Turns figures into short texts. The count, percent and duration functions choose their form from
 * the rounded value, then let format_number print it.
 */
#include "number_text.h"

#include <cmath>
#include <cstdio>

std::string format_number(double value, const char* format)
{
    // snprintf cuts a longer result to 63 characters.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

namespace {

// The value rounded to that many decimals, as printf prints it.
double rounded_to(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

} // namespace

std::string count_text(std::uint64_t count)
{
    if (count < 100000) {
        return std::to_string(count);
    }
    int exponent = static_cast<int>(std::floor(std::log10(static_cast<double>(count))));
    double mantissa = rounded_to(static_cast<double>(count) / std::pow(10.0, exponent), 1);
    // Rounding can carry the mantissa to 10: 996,000 gives 9.96, then 10.0, and is written "1.0e6"
    // rather than "10.0e5".
    if (mantissa >= 10) {
        mantissa /= 10;
        ++exponent;
    }
    return format_number(mantissa, "%.1f") + "e" + std::to_string(exponent);
}

std::string percent_text(double fraction)
{
    const double percent = fraction * 100;
    // 9.97 rounds to 10.0 and so prints as "10 %", not "10.0 %".
    return format_number(percent, rounded_to(percent, 1) < 10 ? "%.1f %%" : "%.0f %%");
}

std::string duration_text(double ns)
{
    if (rounded_to(ns, 1) < 1e3) {
        return format_number(ns, "%.1f") + " ns";
    }
    if (rounded_to(ns / 1e3, 1) < 1e3) {
        return format_number(ns / 1e3, "%.1f") + " µs";
    }
    return format_number(ns / 1e6, "%.2f") + " ms";
}
