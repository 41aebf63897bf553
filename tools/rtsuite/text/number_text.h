// Figures written to be read at a glance: each is rounded to what it prints before its unit or its
// exponent is chosen, so that 999.96 ns is "1.0 µs", not "1000.0 ns".
#pragma once

#include <cstdint>
#include <string>

// A number as printf's format writes it.
std::string format_number(double value, const char* format);

// A count of cycles: whole below 100,000, else "1.2e5".
std::string count_text(std::uint64_t count);

// A fraction in percent: "4.2 %" below 10 %, else whole, "21 %".
std::string percent_text(double fraction);

// A duration in the unit that reads best: "22.0 ns", "13.7 µs", "847.8 µs", "1.25 ms".
std::string duration_text(double ns);
