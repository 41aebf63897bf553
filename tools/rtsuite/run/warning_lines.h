// The lines under the table that say what could make the figures mean less: each one plain
// sentence after "warning: ", what was seen and what it does to the figures; and the note of a
// session cut short.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cpu_placement.h"
#include "suite_report.h"

// Steal above this share of the used processors' time is worth a warning.
constexpr double steal_warning_percent = 0.5;
// An SMT sibling of a used processor busier than this during the run is worth a warning.
constexpr double sibling_busy_warning_percent = 10;
// A program whose per-run p50 varies more than this (coefficient of variation) is worth a warning.
constexpr double run_variation_warning = 0.05;

// One line per fact of the check that bears on the figures; none on a quiet, real-time machine.
std::vector<std::string> machine_warnings(const MachineCheck& check);

// One line per way the program's processors fall short of its placement (wrapping around, SMT
// siblings, processor 0).
std::vector<std::string> placement_warnings(std::string_view program, const CpuChoice& choice, int threads);

// The processors a cycle-measuring program was given, as its placement chose them.
struct ProgramPlacement {
    std::string program;
    CpuChoice choice;
    int threads = 0; // its measuring threads
};

// How much a program's per-run figure varies between its runs.
struct FigureVariation {
    std::string program;     // with its side in an A/B session
    std::string_view figure; // "p50", "average" or "evaluation time"
    double variation;        // coefficient of variation
};

// One line naming every program whose per-run figure varies by more than run_variation_warning,
// each with its figure, those of one kind of figure together; none when no program does.
std::optional<std::string> run_variation_warning_line(const std::vector<FigureVariation>& programs);

// Every warning of a session, in the order the report lists them: the machine check's, each
// program's placement's, the spread of the runs', and the scheduling lines gathered as the
// programs were closed.
std::vector<std::string> session_warnings(const MachineCheck& check, const std::vector<ProgramPlacement>& placements,
                                          const std::vector<FigureVariation>& variations,
                                          const std::vector<std::string>& scheduling_lines);

// A row of an interrupted session's table whose program had not finished its runs.
struct ShortRow {
    std::string program;
    int runs; // that it finished
};

// The note under the table of a session that a stop signal ended: "interrupted: 3 of 9 programs
// finished", then the runs of each short row, of fewer than the repeat asked for.
std::string interrupted_line(int finished, int programs, const std::vector<ShortRow>& short_rows, int repeat);

// One line per run of the program that was read back under another policy or priority than
// SCHED_FIFO at priority.
std::vector<std::string> scheduling_warnings(const ProgramReport& program, int priority);
