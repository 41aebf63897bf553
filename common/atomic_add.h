// Atomic fetch-and-add on a 32-bit word.
#pragma once

#include <atomic>
#include <cstdint>

// Add amount to *word in one atomic step and return the value the word held before.
inline std::uint32_t atomic_add_value(std::uint32_t* word, std::uint32_t amount)
{
    return std::atomic_ref<std::uint32_t>(*word).fetch_add(amount);
}
