// Running the selected benchmark programs, each several times, and collecting the report.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalogue.h"
#include "suite_report.h"

// What a suite run does; the command line writes these fields directly, so each default is here only.
struct SuiteSettings {
    std::vector<const BenchmarkProgram*> programs;
    int repeat = 5;
    std::optional<int> ops;          // -n (or the item count) for every program; else each one's default
    bool trace = false;              // -v for the programs that record a trace
    std::string bin_dir;             // where the programs are
    double time_limit_seconds = 300; // per run; then its whole process group is killed
    bool show_progress = false;      // which program, which run, elapsed time, on standard error
};

// Run every selected program repeat times, one run after the other, never through a shell.
SuiteReport run_suite(const SuiteSettings& settings);
