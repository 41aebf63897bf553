/*
 * Sizes runs from a probe run: its shortest measured span is scaled up to the wanted time, then
 * held within the caps.
 */
#include "run_length.h"

#include <algorithm>
#include <cmath>

int ops_for_min_time(int probe_ops, std::uint64_t smallest_span_cycles, double min_seconds,
                     std::uint64_t cycles_per_second, int measuring_threads, std::uint64_t memory_bytes)
{
    const double wanted_cycles = min_seconds * static_cast<double>(cycles_per_second);
    const double scaled =
        smallest_span_cycles == 0
            ? static_cast<double>(largest_sized_ops)
            : std::ceil(static_cast<double>(probe_ops) * wanted_cycles / static_cast<double>(smallest_span_cycles));
    // With 64 MiB and 4 threads this is 67108864 / 4 / 32 = 524288 operations, which would cut a
    // scaled 750000 down.
    const double by_memory = static_cast<double>(memory_bytes) / 4 / (8.0 * std::max(measuring_threads, 1));
    const double capped = std::min({scaled, static_cast<double>(largest_sized_ops), by_memory});
    // The probe's length is applied last, so it wins even over a lower cap.
    return static_cast<int>(std::max(capped, static_cast<double>(probe_ops)));
}

std::uint64_t smallest_span(const RunRecord& run)
{
    std::uint64_t smallest = UINT64_MAX;
    for (const ResultLine& result : run.results) {
        smallest = std::min(smallest, result.total);
    }
    // Without results the starting value would pass for an enormous span; 0 makes ops_for_min_time
    // start from its largest length instead.
    return run.results.empty() ? 0 : smallest;
}
