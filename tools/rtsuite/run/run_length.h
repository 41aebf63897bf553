// How long the runner makes the runs of a cycle-measuring program: long enough that every
// measuring thread's measured span reaches a minimum time, within a cap and within memory.
#pragma once

#include <cstdint>

#include "suite_report.h"

// Never more operations per run than this, whatever the minimum time asks for.
inline constexpr int largest_sized_ops = 1'000'000;

// The operations per run that make the smallest measured span of a probe run of probe_ops
// operations last at least min_seconds of counter time: probe_ops scaled up, never below it, at
// most largest_sized_ops, and with every measuring thread's record of 8 bytes per operation kept
// within a quarter of memory_bytes.
int ops_for_min_time(int probe_ops, std::uint64_t smallest_span_cycles, double min_seconds,
                     std::uint64_t cycles_per_second, int measuring_threads, std::uint64_t memory_bytes);

// The smallest total of a run's result lines: the shortest measured span of its threads; 0 without one.
std::uint64_t smallest_span(const RunRecord& run);
