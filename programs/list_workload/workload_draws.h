// The random draws of the list workload and the formulas that scale them.
#pragma once

#include <cstdint>

#include "random_draw.h"

// draw × n ÷ 32767, truncated and exact: 0 to n, and n only for the draw 32767.
constexpr std::uint64_t scale_of_draw(int draw, std::uint64_t n)
{
    return static_cast<std::uint64_t>(draw) * n / random_draw_max;
}

// Whether draw ÷ 32767.0 is below p: never for p at or below 0 or NaN, always for p above 1.
constexpr bool draw_means_insert(int draw, double p)
{
    return static_cast<double>(draw) / random_draw_max < p;
}

// One draw scaled to 0..n. 64-bit, so that a list of more than 2^32 nodes (up to twice the
// 32-bit item count) is still measured and positioned right.
std::uint64_t scale_draw(std::uint64_t n);

// One draw: true for an insert with probability p, false for a search.
bool draw_is_insert(double p);

// One draw scaled to a value of the list: 0 to item_count.
std::uint32_t draw_value();

// One operation of the timed phase: the value it inserts or searches, and its kind.
struct TimedOperation {
    std::uint32_t value;
    bool is_insert;
};

// The value draw (0 to item_count), then the kind draw (with insert_probability).
TimedOperation draw_operation();
