/*
 * Steps a 32-bit linear recurrence, either on a shared atomic state or on one the caller owns, and
 * returns upper bits of the new state.
 */
#include "random_draw.h"

#include <atomic>

namespace {

std::atomic<std::uint32_t> shared_state{1};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

constexpr std::uint32_t next_state(std::uint32_t state)
{
    return state * 1103515245u + 12345u;
}

constexpr int value_of(std::uint32_t state)
{
    return static_cast<int>((state / 65536) % 32768);
}

} // namespace

int random_draw()
{
    std::uint32_t state = shared_state.load(std::memory_order_relaxed);
    // A failed exchange reloads state, so each retry steps from the current value.
    while (!shared_state.compare_exchange_weak(state, next_state(state), std::memory_order_relaxed)) {
    }
    // After success state still holds the old value, so the step is repeated here: state 1 draws
    // 16838.
    return value_of(next_state(state));
}

void seed_random_draws(std::uint32_t seed)
{
    shared_state.store(seed, std::memory_order_relaxed);
}

int random_draw_r(std::uint32_t& state)
{
    state = next_state(state);
    return value_of(state);
}
