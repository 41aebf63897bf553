#include "pair_order.h"

#include <random>

std::vector<bool> new_run_first(std::uint64_t seed, std::size_t program_index, std::size_t pairs)
{
    // mt19937_64's output is fixed by the standard; a distribution's is not, so its bits are used.
    std::seed_seq sequence{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                           static_cast<std::uint32_t>(program_index)};
    std::mt19937_64 generator(sequence);
    std::vector<bool> orders;
    while (orders.size() < pairs) {
        const bool first = (generator() >> 63) != 0;
        orders.push_back(first);
        if (orders.size() < pairs) {
            orders.push_back(!first);
        }
    }
    return orders;
}
