// The causes of a program's worst operations at a glance: for each cause, how many of them it
// touched and its share of their excess over the p50.
#pragma once

#include <cstdint>
#include <vector>

#include "operation_causes.h"

// One cause over the operations.
struct CauseTotal {
    Cause cause;
    std::uint64_t operations = 0;    // the explained operations it took part in
    std::uint64_t excess_cycles = 0; // the part of their excess given to it
    double share = 0;                // excess_cycles ÷ the summary's excess_cycles

    bool operator==(const CauseTotal&) const = default;
};

// The causes over the explained operations.
struct CauseSummary {
    std::uint64_t operations = 0;      // given
    std::uint64_t explained = 0;       // of them, those the trace could explain
    std::uint64_t excess_cycles = 0;   // over the explained: the sum of their cycles above the p50
    std::vector<CauseTotal> causes;    // largest share first
    std::uint64_t not_seen_cycles = 0; // the excess no cause accounts for: "not seen by this kernel"
    double not_seen_share = 0;

    bool operator==(const CauseSummary&) const = default;
};

// Sum the explanations of operations (in the same order) whose typical length is p50 cycles of
// their intervals (for sigpong's halved figures, twice the distribution's p50). An operation's
// excess is its interval's cycles above p50; its causes' cycles are given to that excess, scaled
// down in proportion where together they exceed it, and what is left of it was not seen.
CauseSummary summarise_causes(const std::vector<Operation>& operations,
                              const std::vector<OperationExplanation>& explanations, std::uint64_t p50);
