// What a trace line says about who held the lock or the token.
#pragma once

#include <cstdint>
#include <string_view>

struct TraceSummary {
    std::uint64_t length = 0;         // events
    std::uint64_t holder_changes = 0; // consecutive events with different marks
    std::uint64_t longest_run = 0;    // most consecutive events of one mark

    bool operator==(const TraceSummary&) const = default;
};

TraceSummary summarise_trace(std::string_view marks);
