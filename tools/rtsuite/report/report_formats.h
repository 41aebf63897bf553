// The formats a suite report is written in, one row each: `rtsuite run` offers an option for each
// row that has one, and `rtsuite export --format` takes each row's name.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "suite_report.h"

struct ReportFormat {
    std::string_view name;        // export's --format
    std::string_view run_option;  // the option of `rtsuite run` that writes it to a file; "" for the
                                  // table, which it prints on standard output
    std::string_view description; // what the option writes, for --help
    std::string (*write)(const SuiteReport& report);
};

// Every format, the terminal table first.
std::span<const ReportFormat> report_formats();

// The format of that name, or none.
const ReportFormat* find_report_format(std::string_view name);
