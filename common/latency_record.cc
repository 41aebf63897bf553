#include "latency_record.h"

#include <algorithm>
#include <iostream>
#include <mutex>

#include "latency_distribution.h"
#include "memory_fit.h"
#include "result_line.h"
#include "worst_operations.h"

namespace {

// A cache line of slots of the narrowest array between two series: the last slot of one and the
// first of the next are more than a line apart in every array wherever its storage begins.
constexpr std::uint64_t gap_slots = cache_line_bytes / sizeof(std::uint32_t);

// The bytes of one slot: its cycles, and with -W its start reading and processor.
constexpr std::uint64_t slot_bytes(std::uint64_t worst_count)
{
    return sizeof(CycleCount) + (worst_count > 0 ? sizeof(CycleCount) + sizeof(std::uint32_t) : 0);
}

// Orders the result lines of threads finishing together with their notes.
std::mutex result_line_lock;

} // namespace

LatencyRecords create_latency_records(std::uint64_t threads, std::uint64_t operations_each, std::uint64_t worst_count,
                                      std::uint64_t processes)
{
    LatencyRecords records;
    records.threads = threads;
    records.worst_count = worst_count;
    // A slot count past 64 bits saturates and is refused like any other size that cannot be had.
    const bool representable = operations_each <= UINT64_MAX - gap_slots &&
                               (threads == 0 || operations_each + gap_slots <= UINT64_MAX / threads);
    const std::uint64_t stride = operations_each + gap_slots;
    const std::uint64_t slots = representable ? threads * stride : UINT64_MAX;
    // All arrays together, and again for every process that holds a copy after a fork.
    const std::uint64_t bytes_each = slot_bytes(worst_count);
    if (slots > UINT64_MAX / bytes_each / processes || !fits_in_memory(slots * bytes_each * processes)) {
        exit_with_message(distribution_allocation_text);
    }
    records.storage.reset(allocate_run_array<CycleCount>(slots, distribution_allocation_text));
    if (worst_count > 0) {
        records.start_storage.reset(allocate_run_array<CycleCount>(slots, distribution_allocation_text));
        records.processor_storage.reset(allocate_run_array<std::uint32_t>(slots, distribution_allocation_text));
    }
    records.slots = slots;
    records.series.reset(allocate_run_array<LatencySeries>(threads, distribution_allocation_text));
    for (std::uint64_t thread = 0; thread < threads; ++thread) {
        LatencySeries& series = records.series[thread];
        series.begin = records.storage.get() + thread * stride;
        if (worst_count > 0) {
            series.starts = records.start_storage.get() + thread * stride;
            series.processors = records.processor_storage.get() + thread * stride;
        }
    }
    touch_latency_records(records);
    return records;
}

void touch_latency_records(LatencyRecords& records)
{
    std::fill_n(records.storage.get(), records.slots, CycleCount{0});
    if (records.worst_count > 0) {
        std::fill_n(records.start_storage.get(), records.slots, CycleCount{0});
        std::fill_n(records.processor_storage.get(), records.slots, std::uint32_t{0});
    }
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

void print_series_lines(LatencyRecords& records, std::uint64_t series, std::string_view identity)
{
    const LatencySeries& recorded = records.series[series];
    const std::span<CycleCount> values = recorded.values();
    // Chosen before the distribution sorts the values out of their order.
    std::string worst_lines;
    for (const std::uint64_t position : longest_positions(values, records.worst_count)) {
        worst_lines += worst_operation_line(
            identity, {values[position], recorded.starts[position], recorded.processors[position]});
    }
    std::cout << distribution_lines(identity, distribution_of(values)) << worst_lines << std::flush;
}

void print_noted_distributions(LatencyRecords& records)
{
    for (const NotedResultLine& line : records.result_lines) {
        print_series_lines(records, line.series, line.identity);
    }
}
