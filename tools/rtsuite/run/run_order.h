// The order of a session's runs, drawn so that one slow episode of the host does not fall on all
// the runs of one program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

// A seed for a session's order, drawn from the system's entropy.
std::uint64_t fresh_order_seed();

// 0 … count−1 in an order drawn from generator: the same for the same generator state whatever
// the standard library (std::shuffle's draws are its own choice).
std::vector<std::size_t> shuffled_order(std::size_t count, std::mt19937_64& generator);
