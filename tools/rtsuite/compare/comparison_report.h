// A comparison of two run files as a table for the terminal or Markdown, and as JSON.
#pragma once

#include <string>
#include <vector>

#include "comparison.h"

// One row per program, then a note for each compared program with too few units for the U test,
// and one on the programs judged with the drift allowance.
std::string comparison_table(const std::vector<ProgramComparison>& programs, bool markdown);

// The settings, every compared program's figures and verdict, and the programs not compared with why.
std::string comparison_json(const std::vector<ProgramComparison>& programs, const CompareSettings& settings);
