/*
 * Builds the complete line in a string first, so that std::cout receives it in one insertion.
 */
#include "result_line.h"

#include <iostream>
#include <sstream>

void print_result_line(std::string_view identity, std::string_view label, CycleCount total, CycleCount average)
{
    std::ostringstream line;
    line << identity << cycles_separator << total << label << average << '\n';
    std::cout << line.str() << std::flush;
}
