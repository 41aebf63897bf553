#include "latency_record.h"

#include <algorithm>
#include <mutex>

#include "latency_distribution.h"
#include "memory_fit.h"
#include "result_line.h"

namespace {

// A cache line of slots between two series: the last slot of one and the first of the next are
// more than a line apart wherever the storage begins.
constexpr std::uint64_t gap_slots = cache_line_bytes / sizeof(CycleCount);

// Orders the result lines of threads finishing together with their notes.
std::mutex result_line_lock;

} // namespace

LatencyRecords create_latency_records(std::uint64_t threads, std::uint64_t operations_each, std::uint64_t processes)
{
    LatencyRecords records;
    records.threads = threads;
    // A slot count past 64 bits saturates and is refused like any other size that cannot be had.
    const bool representable = operations_each <= UINT64_MAX - gap_slots &&
                               (threads == 0 || operations_each + gap_slots <= UINT64_MAX / threads);
    const std::uint64_t stride = operations_each + gap_slots;
    const std::uint64_t slots = representable ? threads * stride : UINT64_MAX;
    // Every process that holds a copy after a fork needs the memory again.
    if (processes > 1 && (slots > UINT64_MAX / sizeof(CycleCount) / processes ||
                          !fits_in_memory(slots * sizeof(CycleCount) * processes))) {
        exit_with_message(distribution_allocation_text);
    }
    records.storage.reset(allocate_run_array<CycleCount>(slots, distribution_allocation_text));
    records.slots = slots;
    records.series.reset(allocate_run_array<LatencySeries>(threads, distribution_allocation_text));
    for (std::uint64_t thread = 0; thread < threads; ++thread) {
        records.series[thread].begin = records.storage.get() + thread * stride;
    }
    touch_latency_records(records);
    return records;
}

void touch_latency_records(LatencyRecords& records)
{
    std::fill_n(records.storage.get(), records.slots, CycleCount{0});
    for (std::uint64_t thread = 0; thread < records.threads; ++thread) {
        records.series[thread].end = records.series[thread].begin;
    }
}

void print_noted_result_line(LatencyRecords& records, std::uint64_t series, std::string_view identity,
                             std::string_view label, CycleCount total, CycleCount average)
{
    if (records.threads == 0) {
        print_result_line(identity, label, total, average);
        return;
    }
    const std::lock_guard<std::mutex> lock(result_line_lock);
    print_result_line(identity, label, total, average);
    records.result_lines.push_back({series, std::string(identity)});
}

void print_noted_distributions(LatencyRecords& records)
{
    for (const NotedResultLine& line : records.result_lines) {
        print_distribution_lines(line.identity, records.series[line.series].values());
    }
}
