// Numbers as the table and the chart show them.
#pragma once

#include <string>

// The value written with a printf conversion for one double, such as "%.1f".
std::string format_number(double value, const char* conversion);
