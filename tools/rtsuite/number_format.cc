/*
 * Formats into a 64-byte buffer, so longer text is cut.
 */
#include "number_format.h"

#include <cstdio>

std::string format_number(double value, const char* conversion)
{
    char text[64];
    std::snprintf(text, sizeof text, conversion, value);
    return text;
}
