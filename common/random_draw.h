// The suite's random generator: the classic C library recurrence with the range 0 to 32767,
// so that a workload draws the same sequence on every machine and C library.
#pragma once

#include <cstdint>

// The largest value a draw can return.
constexpr int random_draw_max = 32767;

// One draw from the process-wide sequence (seed 1 unless seeded). Atomic and lock-free with
// respect to every other draw, from any thread.
int random_draw();

// Restart the process-wide sequence from the given seed.
void seed_random_draws(std::uint32_t seed);

// One draw from the caller's own state, which it advances.
int random_draw_r(std::uint32_t& state);
