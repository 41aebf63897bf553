// The order of the two runs within each pair of an A/B session: random, and balanced so that each
// program runs base first as often as new first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// For each of a program's pairs whether its new run goes first: in every two pairs once each way,
// in a random order drawn from the seed and the program's place in the session; an odd last pair
// draws its own. The same seed gives the same orders with every standard library.
std::vector<bool> new_run_first(std::uint64_t seed, std::size_t program_index, std::size_t pairs);
