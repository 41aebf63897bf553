// The order of a session's runs, drawn so that one slow episode of the host does not fall on all
// the runs of one program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "run_settings.h"

// A seed for a session's order, drawn from the system's entropy.
std::uint64_t fresh_order_seed();

// 0 … count−1 in an order drawn from generator: the same for the same generator state whatever
// the standard library (std::shuffle's draws are its own choice).
std::vector<std::size_t> shuffled_order(std::size_t count, std::mt19937_64& generator);

// One run in a suite's order: its program's index, its number among the program's runs, from 1,
// and the program's place in its round (sequential: among the programs), from 1.
struct OrderedRun {
    std::size_t program = 0;
    int run = 0;
    int place = 0;
};

// Every run of count programs taken repeat times each: round by round, each round's programs in a
// fresh order drawn from seed, or each program's runs one after the other for the sequential order.
std::vector<OrderedRun> suite_order(std::size_t count, int repeat, RunOrder order, std::uint64_t seed);
