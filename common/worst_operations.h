// The longest operations of a recorded series and the line that names each of them (-W), so that
// a trace of the run can be matched to the whole interval of each.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cycle_counter.h"
#include "field_list.h"

// One operation as -W reports it: the cycles its series recorded, the counter reading it started
// at and the processor it ended on.
struct WorstOperation {
    std::uint64_t cycles = 0;
    std::uint64_t start = 0;
    std::uint64_t processor = 0;

    bool operator==(const WorstOperation&) const = default;
};

// The fields of a worst line in the order written; the one list for the writer and the readers.
inline constexpr FieldName<WorstOperation> worst_operation_fields[] = {
    {"cycles", &WorstOperation::cycles},
    {"start", &WorstOperation::start},
    {"cpu", &WorstOperation::processor},
};

// The positions of the count longest values, longest first, the earlier of two equal values first;
// every position when there are no more than count. Takes memory for count positions at most.
std::vector<std::uint64_t> longest_positions(std::span<const CycleCount> values, std::uint64_t count);

// identity "\t: worst - cycles C; start S; cpu P" and end of line.
std::string worst_operation_line(std::string_view identity, const WorstOperation& operation);
