/*
 * An insert walks the list twice, once to count its nodes and once to reach the drawn position; a
 * search walks it once, up to the first match.
 */
#include "value_list.h"

#include "delay.h"
#include "workload_draws.h"

std::list<std::uint32_t> value_list;

// The walks are the work being timed: no stored length, no index.

std::uint64_t list_length()
{
    std::uint64_t nodes = 0;
    for (auto node = value_list.cbegin(); node != value_list.cend(); ++node) {
        ++nodes;
    }
    return nodes;
}

void link_at_random_position(std::uint32_t value)
{
    // With 3 nodes, a draw of 16384 gives 16384 × 3 / 32767 = 1 step, so value lands between the
    // first and second node.
    const std::uint64_t steps = scale_draw(list_length());
    auto insertion_point = value_list.cbegin();
    for (std::uint64_t step = 0; step < steps; ++step) {
        ++insertion_point;
    }
    value_list.insert(insertion_point, value);
}

void insert_at_random_position(std::uint32_t value)
{
    link_at_random_position(value);
    delay(2);
}

std::list<std::uint32_t>::const_iterator first_node_holding(std::uint32_t value)
{
    auto node = value_list.cbegin();
    // The end test comes first because cend() must not be dereferenced.
    while (node != value_list.cend() && *node != value) {
        ++node;
    }
    return node;
}

void search_value(std::uint32_t value)
{
    if (first_node_holding(value) != value_list.cend()) {
        delay(1);
    }
}
