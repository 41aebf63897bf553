// Comparing the files of two sides, each file one invocation of `rtsuite run --json`: which
// programs became faster or slower.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "change_interval.h"
#include "compared_figures.h"
#include "verdict.h"

// How far, in percent, two invocations of one build can differ on a virtual machine: the 95th
// percentile of the A/A changes between 120 invocations (bench/compare_trust.sh, a KVM guest).
inline constexpr double default_drift_percent = 47;

// How a program's figure moved from the base side to the new one. The units are the invocations
// (each file's median of its runs' figures) when both sides have two or more, else the runs.
struct FigureChange {
    FigureKind figure = FigureKind::p50_cycles;
    bool by_invocation = false;
    double base_median = 0; // the median over the side's units
    double new_median = 0;
    double change = 0;        // (new - base) / base: 0.5 is 50 % more
    ChangeInterval interval;  // Welch's t interval of the change at 1 - alpha
    double p_value = 1;       // two-sided Mann-Whitney U test on the units
    double shift = 0;         // Hodges-Lehmann: the median of every new - base difference of units
    double drift_percent = 0; // the allowance the verdict took
    Verdict verdict = Verdict::same;
    // Where the p50 lay within a few counter steps, so that the average was compared instead: how
    // many steps (counter_resolution.h); none otherwise.
    std::optional<double> p50_counter_steps;
};

// One program of either side, as CompareSettings::match pairs them.
struct ProgramComparison {
    std::string name;
    std::string placement; // by name and placement, the records'; by name alone, the base side's
    // By name alone, the new side's placement; none by name and placement.
    std::optional<std::string> new_placement;
    std::optional<int> base_runs; // counted runs; none when the side lacks the program
    std::optional<int> new_runs;
    std::optional<int> base_invocations; // files with counted runs of it; none as above
    std::optional<int> new_invocations;
    std::optional<FigureChange> result; // none when the program cannot be compared
    std::string not_compared;           // then why: "only in base", "no figure in both", ...
};

// The program as its row names it: with its placement in brackets where it has one, or matched by
// name alone each side's placement, "semring (base spread, new same)", where they differ.
std::string comparison_label(const ProgramComparison& program);

struct CompareSettings {
    std::vector<std::string> base_paths;
    std::vector<std::string> new_paths;
    bool separated = false;                       // the command line had "--" between the sides
    double alpha = 0.05;                          // 1 - the interval's confidence, above 0 and at most 1
    double threshold_percent = 5;                 // smaller changes are no change; 0 or more
    double drift_percent = default_drift_percent; // what one invocation a side cannot tell from a change
    bool markdown = false;                        // the table as GitHub-flavoured Markdown
    std::string json_path;                        // where to write the comparison as JSON too; empty for nowhere
    // How the sides' records are paired into programs.
    ProgramMatch match = ProgramMatch::name_and_placement;
};

// Every program of the base side in its order, then those only in the new side, matched as
// settings.match says; each compared on the first figure kind that every invocation of both
// records, the average first where the median of every run's p50, both sides', lies within a few
// steps of the larger of the sides' counter steps.
std::vector<ProgramComparison> compare_programs(const std::vector<SideFigures>& base,
                                                const std::vector<SideFigures>& new_side,
                                                const CompareSettings& settings);
