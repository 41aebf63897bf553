// An A/B session: the same programs run on two sides, pair after pair, the two runs of a pair back
// to back in a balanced random order, each program until its verdict settles.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "suite_report.h"
#include "suite_settings.h"

struct PairedSessionPlan {
    // Base, then new: each side's programs (the same on both), run settings and priority.
    std::array<SuiteSettings, 2> sides;
    std::uint64_t seed = 0;               // of the order within each pair
    std::vector<int> looks;               // pair counts at which settled is asked; the last is the most pairs
    std::optional<double> budget_seconds; // of a program's runs, both sides together; then its last look
    int fewest_pairs = 0;                 // that bound an interval at the looks' confidence
    // Whether a program's verdict is settled by both sides' records so far, on the session's machine.
    std::function<bool(const ProgramReport& base, const ProgramReport& new_side, const MachineInfo& machine)> settled;
};

// Prepare each program on both sides as `rtsuite run` does; with a budget, refuse it (throwing
// StepFailure, before any pair) when by a program's probe runs and a run of one operation its
// fewest_pairs would take longer. Then take each program's pairs, asking at each look whether it
// is settled: a settled program takes no more, nor one whose budget is spent (whose last look is
// then). The report holds each program's base record, then its new one, each
// with its side, every run with its side and pair, and the machine check around the session. A
// stop signal ends it at once: the report then holds the programs whose pairs had ended before
// it; stop_if_asked then throws.
SuiteReport run_paired_session(const PairedSessionPlan& plan);
