// What a session (a suite run, or an A/B session's two sides) collects from its start to its end:
// its date and machine, the machine read before and after, and what its programs leave for the
// warnings.
#pragma once

#include <string>
#include <vector>

#include "machine_check.h"
#include "suite_report.h"
#include "warning_lines.h"

struct SuiteSession {
    SuiteReport report;                       // its date and machine; the caller adds the settings and programs
    MachineSnapshot start;                    // the machine check's first reading
    std::vector<int> cpus_used;               // by the programs planned so far
    int runs_taken = 0;                       // the last run's sequence number
    std::vector<ProgramPlacement> placements; // of the cycle-measuring programs planned so far
    std::vector<FigureVariation> variations;  // of the programs closed so far
    std::vector<std::string> scheduling_lines;
};

// The session's date, machine and first machine reading.
SuiteSession begin_session();

// The machine check over the session, and every warning in the report.
SuiteReport end_session(SuiteSession session);
