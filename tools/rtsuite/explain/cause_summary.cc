/*
 * Totals each cause's part of the operations' excess over p50. The two lists are matched by index;
 * each explained operation's excess is split between its causes and a not-seen remainder, and the
 * shares are taken once the sums are complete.
 */
#include "cause_summary.h"

#include <algorithm>
#include <map>

#include "cycle_conversion.h"

CauseSummary summarise_causes(const std::vector<Operation>& operations,
                              const std::vector<OperationExplanation>& explanations, std::uint64_t p50)
{
    CauseSummary summary;
    summary.operations = operations.size();
    std::map<Cause, CauseTotal> totals;
    for (size_t i = 0; i < operations.size() && i < explanations.size(); ++i) {
        const OperationExplanation& explanation = explanations[i];
        if (explanation.unexplained) {
            continue;
        }
        ++summary.explained;
        const std::uint64_t length = operations[i].end - operations[i].start;
        // An operation shorter than p50 has no excess; the unsigned subtraction would wrap.
        const std::uint64_t excess = length > p50 ? length - p50 : 0;
        std::uint64_t caused = 0;
        for (const CauseShare& share : explanation.causes) {
            caused += share.cycles;
        }
        std::uint64_t given = 0;
        // With an excess of 200, causes of 300 and 100 cycles get 150 and 50, and nothing is left
        // unseen; causes of 100 and 50 keep theirs and leave 50. The division runs only with
        // caused above excess, so never by 0.
        for (const CauseShare& share : explanation.causes) {
            CauseTotal& total = totals[share.cause];
            total.cause = share.cause;
            ++total.operations;
            // Exact: cycles × excess ÷ caused, never above cycles.
            const std::uint64_t part =
                caused <= excess ? share.cycles : multiplied_divided(share.cycles, excess, caused);
            total.excess_cycles += part;
            given += part;
        }
        summary.excess_cycles += excess;
        summary.not_seen_cycles += excess - given;
    }
    const auto share_of = [&summary](std::uint64_t cycles) {
        return summary.excess_cycles == 0 ? 0.0
                                          : static_cast<double>(cycles) / static_cast<double>(summary.excess_cycles);
    };
    for (auto& [cause, total] : totals) {
        total.share = share_of(total.excess_cycles);
        summary.causes.push_back(total);
    }
    // Causes equal in both figures keep the map's order, that of Cause's own comparison.
    std::stable_sort(summary.causes.begin(), summary.causes.end(), [](const CauseTotal& a, const CauseTotal& b) {
        return a.excess_cycles != b.excess_cycles ? a.excess_cycles > b.excess_cycles : a.operations > b.operations;
    });
    summary.not_seen_share = share_of(summary.not_seen_cycles);
    return summary;
}
