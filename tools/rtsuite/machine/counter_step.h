// The cycle counter's step: the smallest interval it typically shows, below which an interval's
// figure is not resolved. On bare metal that is the cost of a reading (some tens of cycles); a
// hypervisor's counter may advance in steps of its own (about 25 cycles on a KVM guest).
#pragma once

#include <cstdint>
#include <vector>

#include "cycle_counter.h"

// The step of these differences between back-to-back readings: the median of those that are not
// 0 (a counter coarser than a reading shows many 0s; a rare reading 1 cycle after the last one, as
// a hypervisor's scaled counter gives, is not its step). 0 when none is above 0.
std::uint64_t counter_step_of(std::vector<CycleCount> differences);

// The step of this machine's counter, from that many pairs of back-to-back readings (a few
// milliseconds for the default).
std::uint64_t measure_counter_step(int pairs = 100'000);
