// Comparing two files written by `rtsuite run --json`: which programs became faster or slower.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "compared_figures.h"
#include "verdict.h"

// How a program's figure moved from the base file to the new one.
struct FigureChange {
    FigureKind figure = FigureKind::p50_cycles;
    double base_median = 0;
    double new_median = 0;
    double change = 0;  // (new - base) / base: 0.5 is 50 % more
    double p_value = 1; // two-sided Mann-Whitney U test on the per-run figures
    double shift = 0;   // Hodges-Lehmann: the median of every new - base difference
    Verdict verdict = Verdict::same;
};

// One program (by name and placement) of either file.
struct ProgramComparison {
    std::string name;
    std::string placement;
    std::optional<int> base_runs; // counted runs; none when the file lacks the program
    std::optional<int> new_runs;
    std::optional<FigureChange> result; // none when the program cannot be compared
    std::string not_compared;           // then why: "only in base", "no figure in both", ...
};

// Same unless p < alpha and |change| reaches threshold_percent; then the sign of the change decides.
Verdict judge_change(double change, double p_value, double alpha, double threshold_percent);

// Every program of the base file in its order, then those only in the new file, matched by name
// and placement; each compared on the first figure kind that both records have.
std::vector<ProgramComparison> compare_programs(const std::vector<ProgramFigures>& base,
                                                const std::vector<ProgramFigures>& candidate, double alpha,
                                                double threshold_percent);

struct CompareSettings {
    std::string base_path;
    std::string new_path;
    double alpha = 0.05;          // significance level of the U test, above 0 and at most 1
    double threshold_percent = 5; // smaller changes are "same" whatever the test says; 0 or more
    bool markdown = false;        // the table as GitHub-flavoured Markdown
    std::string json_path;        // where to write the comparison as JSON too; empty for nowhere
};
