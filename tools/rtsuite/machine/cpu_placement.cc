/*
 * Ranks the allowed processors once, then lets each placement take its part of that ranking: the
 * first one, the first few, or all but a trailing 0. The result is sorted only after the
 * selection, because the ranking decides which processors are taken while the mask is handed on in
 * ascending order.
 */
#include "cpu_placement.h"

#include <algorithm>

#include "value_names.h"

namespace {

// The allowed processors in the order measuring threads take them.
std::vector<int> preference_order(const std::vector<int>& allowed, const SmtSiblings& siblings)
{
    std::vector<int> one_per_core, other_siblings;
    for (const int cpu : allowed) {
        if (cpu == 0) {
            continue;
        }
        // Processor 0 is skipped before this test, so its sibling counts as a fresh core. With 0-3
        // allowed and sibling pairs 0/2 and 1/3, the order is 1, 2, 3, 0.
        const bool core_taken = std::any_of(one_per_core.begin(), one_per_core.end(),
                                            [&](int taken) { return are_smt_siblings(siblings, cpu, taken); });
        (core_taken ? other_siblings : one_per_core).push_back(cpu);
    }
    one_per_core.insert(one_per_core.end(), other_siblings.begin(), other_siblings.end());
    if (allowed.front() == 0) {
        one_per_core.push_back(0);
    }
    return one_per_core;
}

bool any_siblings(const std::vector<int>& cpus, const SmtSiblings& siblings)
{
    for (size_t i = 0; i < cpus.size(); ++i) {
        for (size_t j = i + 1; j < cpus.size(); ++j) {
            if (are_smt_siblings(siblings, cpus[i], cpus[j])) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

std::string_view placement_name(Placement placement)
{
    return name_of(placement);
}

std::optional<Placement> placement_from_name(std::string_view name)
{
    return value_named<Placement>(name);
}

CpuChoice choose_cpus(Placement placement, const std::vector<int>& allowed, const SmtSiblings& siblings, int threads)
{
    const std::vector<int> order = preference_order(allowed, siblings);
    CpuChoice choice;
    switch (placement) {
    case Placement::same:
        choice.cpus = {order.front()};
        break;
    case Placement::spread:
        choice.cpus.assign(order.begin(), order.begin() + std::min<size_t>(order.size(), static_cast<size_t>(threads)));
        choice.bind_each_thread = true;
        choice.wraps_around = static_cast<size_t>(threads) > order.size();
        choice.shares_core = any_siblings(choice.cpus, siblings);
        break;
    case Placement::free:
        // Processor 0 can only be last in the order, so dropping the final element removes it;
        // when it stands alone it is kept, or the mask would be empty.
        choice.cpus.assign(order.begin(), order.end() - (order.size() > 1 && order.back() == 0 ? 1 : 0));
        break;
    }
    std::sort(choice.cpus.begin(), choice.cpus.end());
    choice.uses_processor_0 = choice.cpus.front() == 0;
    return choice;
}
