// What the SVG charts share: their font's measure, text made safe for XML, and the logarithmic
// axis of nanoseconds their bars lie on.
#pragma once

#include <string>

// About how wide a letter is drawn in the charts' 12-pixel sans-serif font, wide enough for most.
inline constexpr double letter_width = 7;

// About how wide text is drawn: its characters (UTF-8 lead bytes) at letter_width each.
double text_width(const std::string& text);

std::string escape_xml(const std::string& text);

// 1 ns, 10 ns, ... 1 s, as an axis label.
std::string decade_label(int exponent);

// A logarithmic axis of whole decades of nanoseconds, from the one at or below smallest to the
// one at or above largest, one decade at least.
struct DecadeAxis {
    int low;
    int high;

    DecadeAxis(double smallest, double largest);

    // Where ns lies between the axis's ends, from 0 to 1.
    double fraction(double ns) const;
};
