// Run files of many machines or kernels side by side: each machine a column named by its label,
// else its host and kernel, the invocations of one machine pooled, each program a row.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "suite_report.h"

// A program's figures on one machine, in nanoseconds: each the median over the invocations that ran it.
struct FleetCell {
    int invocations = 0; // the files of the machine that hold the program
    bool failed = false; // a run of it failed (or the run that sized the others) in one of them
    std::string figure;    // "p50", or the table's ns/op figure ("avg", "eval") without a distribution; "" for none
    double figure_ns = 0; // that figure
    std::optional<double> p99_ns; // with a distribution
    std::optional<double> max_ns;
};

// One machine: its name and what its first file records of it.
struct FleetMachine {
    std::string name;
    int invocations = 0; // its files
    const SuiteReport* first = nullptr;
};

struct FleetRow {
    std::string program;
    std::vector<std::optional<FleetCell>> cells; // one per machine; none where it did not run the program
};

struct FleetReport {
    std::vector<FleetMachine> machines; // in the order their first files were given
    std::vector<FleetRow> rows;         // in the order the programs first appear
    int baseline = 0;                   // the machine the ratios are to
    bool any_failed = false;
};

// A machine's name in the report: the file's label, else "host kernel".
std::string fleet_machine_name(const SuiteReport& file);

// The files of rtsuite run side by side, the ratios to the machine named baseline (none: the
// first). Throws StepFailure for a baseline that names no machine of them.
FleetReport fleet_report(const std::vector<SuiteReport>& files, const std::optional<std::string>& baseline);
