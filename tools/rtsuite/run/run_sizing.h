// How many operations a program's runs take: --ops, the list programs' workload, or sized by time
// from a probe run; sized again from a first run that fell short of --min-time; and in an A/B
// session one length for both sides.
#pragma once

#include <cstdint>
#include <optional>

#include "program_plan.h"
#include "progress_line.h"
#include "suite_settings.h"

// The plan's operations per run as settings ask: --ops, else for a cycle-measuring program sized by
// time from a probe run (shown where the session is), else the program's own workload.
void size_runs(ProgramPlan& plan, const SuiteSettings& settings, std::uint64_t cycles_per_second,
               const ProgressLine& progress, Progress where);

// A probe taken while the host was slower can size the runs short: when the plan's only run, its
// first counted one, of a program sized by time falls short of --min-time (below the cap of
// operations, and untraced, since the explainer keeps a traced run's worst operations), the
// operations that would make it long enough; else none.
std::optional<int> resized_ops(const ProgramPlan& plan, std::uint64_t cycles_per_second);

// Both sides of a program run at one length, the longer of the two sized by time: a figure can
// follow the run's length (semring's p50 does), and sides sized from their own probes would then
// differ by that alone.
void size_sides_alike(SidePlans& sides);
