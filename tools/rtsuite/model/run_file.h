// The suite report as JSON, for regression tracking.
#pragma once

#include <string>

#include "suite_report.h"

// The whole report, raw lines and command lines included.
std::string report_to_json(const SuiteReport& report);

// A report read back from report_to_json's text; throws nlohmann::json's exceptions on other text.
SuiteReport report_from_json(const std::string& text);
