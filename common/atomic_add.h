// Atomic fetch-and-add on an unsigned word (32-bit for the programs' counters, 64-bit for the
// trace position).
#pragma once

#include <atomic>
#include <concepts>
#include <type_traits>

// Add amount to *word in one atomic step and return the value the word held before.
template <std::unsigned_integral Word>
inline Word atomic_add_value(Word* word, std::type_identity_t<Word> amount)
{
    // A lock would serialise the adders, and a 64-bit word without lock-free atomics (a 32-bit
    // x86 before the i586's CMPXCHG8B) would need libatomic.
    static_assert(std::atomic_ref<Word>::is_always_lock_free);
    return std::atomic_ref<Word>(*word).fetch_add(amount);
}
