// How many operations a program's runs take: --ops, the list programs' workload, or sized by time
// from a probe run, and in an A/B session one length for both sides.
#pragma once

#include <cstdint>
#include <optional>

#include "program_plan.h"

// The plan's operations per run as its settings ask: --ops, else for a cycle-measuring program
// sized by time from a probe run (shown as a step), else the program's own workload.
void size_runs(ProgramPlan& plan, std::uint64_t cycles_per_second, const ShowStep& show_step);

// Both sides of a program run at one length, the longer of the two sized by time: a figure can
// follow the run's length (semring's p50 does), and sides sized from their own probes would then
// differ by that alone.
void size_sides_alike(SidePlans& sides);
