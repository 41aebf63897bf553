// The fleet report as text: each machine described once above one table of programs by machines,
// the notes on what a cell holds and where a verdict between machines is to be had below it.
#pragma once

#include <string>
#include <vector>

#include "fleet_report.h"
#include "text_table.h"

// A machine's description: "board-7: aarch64, Cortex-A72 (4 processors), kernel 6.1.0-rt,
// PREEMPT_RT, placement each program's own on 0-3, governor performance, no hypervisor; 3 invocations".
std::string fleet_machine_line(const FleetMachine& machine);

// A cell's text: "812 / 1450 / 9020 (3) x1.25", the best of its row marked "*", FAILED for a failed
// program, "-" where the machine did not run it.
std::string fleet_cell_text(const FleetReport& report, const FleetRow& row, size_t machine);

// The notes under the table.
std::vector<std::string> fleet_notes(const FleetReport& report);

// The whole report in the style: descriptions, table, notes.
std::string fleet_table(const FleetReport& report, TableStyle style);
