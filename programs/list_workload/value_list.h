// The process-wide list of values and its two operations. Nothing here takes a lock: the
// caller makes sure that no two operations run on the list at the same time.
#pragma once

#include <cstdint>
#include <list>

// The one list of the run; values are only ever added.
extern std::list<std::uint32_t> value_list;

// The number of nodes, counted by walking the whole list.
std::uint64_t list_length();

// Link value in before the node reached by stepping scale_draw(list_length()) times from the
// first one (0: at the front, the length: at the back). One draw, no sleep.
void link_at_random_position(std::uint32_t value);

// link_at_random_position, then sleep 2 ms.
void insert_at_random_position(std::uint32_t value);

// The first node holding value, walking from the front, or the end of the list.
std::list<std::uint32_t>::const_iterator first_node_holding(std::uint32_t value);

// Walk to the first node holding value and sleep 1 ms there; without a match, return at once.
void search_value(std::uint32_t value);
