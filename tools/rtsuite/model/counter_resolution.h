// Whether the cycle counter resolves a program's p50: one within a few of the counter's steps
// moves by whole steps, not by the change it is compared for, so a comparison takes the average.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "verdicts.h"

// A p50 within this many counter steps moves by whole steps of a tenth of it or more: five times
// ab's default threshold, so it cannot show a change of a few percent.
inline constexpr double resolution_steps = 10;

// The p50 in counter steps where it lies within resolution_steps of them; none beyond, and none
// where the step is not known (none or 0).
std::optional<double> p50_steps_at_resolution(double p50_cycles, std::optional<std::uint64_t> counter_step);

// How a note says so: "p50 within 10 counter steps (1.3)".
std::string p50_at_resolution_text(double steps);

// The operations the trimmed average takes, as the notes say it: "fastest 90 %".
std::string trimmed_share_text();

// What such a program's figure is, as the note under a comparison says it: the figure's name and
// "each run's mean over its operations" (over its fastest 90 % for the trimmed average).
std::string figure_at_resolution_text(FigureKind kind);
