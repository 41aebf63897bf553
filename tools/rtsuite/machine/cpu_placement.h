// Which processors a program runs on, for each placement.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cpu_topology.h"
#include "run_settings.h"

// "same", "spread" or "free".
std::string_view placement_name(Placement placement);

// The placement of that name, or none.
std::optional<Placement> placement_from_name(std::string_view name);

// The processors chosen for one program and how it is to use them.
struct CpuChoice {
    std::vector<int> cpus;         // the affinity mask to start the program with, ascending
    bool bind_each_thread = false; // start it with -a: measuring thread k runs on cpus[k % cpus.size()]
    bool wraps_around = false;     // spread with more measuring threads than processors: some share one
    bool shares_core = false;      // spread onto SMT siblings, because the mask left no other way
    bool uses_processor_0 = false; // processor 0 is in the mask, because the mask left no other way
};

// The processors for a program with that many measuring threads, from allowed (ascending, not
// empty). Processors are taken in this order: one per core without processor 0, then the other
// SMT siblings, then processor 0, lowest numbers first within each step.
//   same:   the first processor of that order.
//   spread: the first `threads` processors of that order (all of them when there are fewer, and
//           the program wraps around).
//   free:   every allowed processor but 0 (0 alone when it is the only one): the scheduler places
//           the threads, as in the other placements away from the housekeeping on processor 0.
CpuChoice choose_cpus(Placement placement, const std::vector<int>& allowed, const SmtSiblings& siblings, int threads);
