// The lines under the table that say, per program, what --explain found its worst operations
// waiting for, and each cause's share of their excess over the p50.
#pragma once

#include <string>
#include <vector>

#include "suite_report.h"

// A cause as a reader names it: "preempted by stress-ng (pid 123, FIFO 50)", "timer tick".
std::string cause_label(const CauseOverOperations& cause);

// A share of the worst operations' excess, as it is shown.
struct LabelledShare {
    std::string label;
    double share = 0;
};

// The shares shown of an explanation: the four largest causes by name, the rest summed as others,
// then the part not seen by the kernel.
std::vector<LabelledShare> shown_shares(const ProgramExplanation& explanation);

// The program's lines, none without an explanation: the causes with their shares, the part not
// seen by the kernel beside the steal time, and the operations left unexplained and why.
std::vector<std::string> explanation_notes(const ProgramReport& program);
