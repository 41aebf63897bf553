// Recording every measured operation's cycles (and with -W its start reading and processor), one
// series per measuring thread (or process), in memory allocated and touched before the measured run,
// and reporting the series after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cycle_counter.h"
#include "processor_placement.h"

// What a run ends with when the memory for its distributions cannot be had.
inline constexpr const char* distribution_allocation_text = "distribution allocation";

// The size of a cache line on the processors the suite runs on.
inline constexpr std::size_t cache_line_bytes = 64;

// One measuring thread's operation cycles in the order measured, and with -W each operation's start
// reading and the processor it ended on, slot by slot. A cache line of its own, so that the threads'
// stores to their own series never contend for one line.
struct alignas(cache_line_bytes) LatencySeries {
    CycleCount* begin = nullptr;         // first slot
    CycleCount* end = nullptr;           // next free slot
    CycleCount* starts = nullptr;        // with -W: slot i the start reading of operation i, else none
    std::uint32_t* processors = nullptr; // with -W: slot i the processor operation i ended on

    // The values recorded so far.
    std::span<CycleCount> values() const { return {begin, end}; }
};

// Store one operation's cycles in the next slot, and where the series keeps them (-W) its start
// reading and the processor the thread is on now: plain stores by the series' own thread after the
// interval's second counter reading, so outside that interval; the processor comes from the C
// library's per-thread copy, no system call. A run records at most as many values as the series was
// created for, so none goes past its end.
inline void record_latency(LatencySeries& series, CycleCount cycles, CycleCount start)
{
    if (series.starts != nullptr) {
        const std::ptrdiff_t slot = series.end - series.begin;
        series.starts[slot] = start;
        series.processors[slot] = current_processor();
    }
    *series.end++ = cycles;
}

// Which series a result line belongs to, and its identity, in the order the lines were written.
struct NotedResultLine {
    std::uint64_t series;
    std::string identity;
};

// The series of every measuring thread of a run (none when the run records no distribution), and
// the result lines written for them.
struct LatencyRecords {
    std::unique_ptr<CycleCount[]> storage;              // the slots of every series, touched at creation
    std::unique_ptr<CycleCount[]> start_storage;        // with -W: their start readings, laid out alike
    std::unique_ptr<std::uint32_t[]> processor_storage; // with -W: their processors, laid out alike
    std::uint64_t slots = 0;                            // their number, the gaps between series included
    std::unique_ptr<LatencySeries[]> series;            // element i for measuring thread i
    std::uint64_t threads = 0;
    std::uint64_t worst_count = 0;             // -W: the longest operations each series reports
    std::vector<NotedResultLine> result_lines; // appended by print_noted_result_line
};

// Series for threads measuring threads of operations_each values each, in slots that share no
// cache line with another series; with a worst_count (-W) each operation's start reading and
// processor too, 20 bytes per operation instead of 8. Sizes are 64-bit; a size that cannot be had, or
// would not fit in the machine's memory once for each of the processes that will hold a copy after
// a fork, ends the run with "distribution allocation" on standard output and status 1. Every slot is
// written here, so that no page fault falls inside a measured interval later.
LatencyRecords create_latency_records(std::uint64_t threads, std::uint64_t operations_each,
                                      std::uint64_t worst_count = 0, std::uint64_t processes = 1);

// Empty every series and write each of its slots. After a fork, before the run, so that each
// process has pages of its own instead of copying them at its first stores inside the run.
void touch_latency_records(LatencyRecords& records);

// For a thread that writes its own result line: write it as print_result_line does and note it as
// series' line, under one lock with the other threads' lines, so that the distribution lines can
// follow in the same order. Without series (a run without distributions) it is print_result_line.
void print_noted_result_line(LatencyRecords& records, std::uint64_t series, std::string_view identity,
                             std::string_view label, CycleCount total, CycleCount average);

// After the joins: the distribution lines of series (sorting its values) and its worst_count
// worst lines, written as one piece after identity.
void print_series_lines(LatencyRecords& records, std::uint64_t series, std::string_view identity);

// After the joins: print_series_lines of every noted result line, in the order noted.
void print_noted_distributions(LatencyRecords& records);
