/*
 * Turns what --explain found of a program's worst operations into lines of text. explanation_notes
 * builds the first line from shown_shares, which labels the leading causes through cause_label and
 * sums the rest. Causes are taken in the order they are stored, so they must come largest share
 * first for the named ones to be the largest. A second line follows only where operations stayed
 * unexplained or trace events were lost.
 */
#include "explanation_notes.h"

#include <map>

#include "number_text.h"

namespace {

// The causes named on a program's line; the rest are summed as others.
constexpr size_t causes_named = 4;

// A preempting task's scheduling: its policy and real-time priority where they were asked, else
// its kernel priority.
std::string scheduling_text(const CauseOverOperations& cause)
{
    const std::string prefix = "SCHED_";
    if (!cause.policy) {
        return "prio " + std::to_string(cause.priority);
    }
    std::string policy = cause.policy->starts_with(prefix) ? cause.policy->substr(prefix.size()) : *cause.policy;
    // Kernel priorities run opposite to real-time ones: 49 becomes "FIFO 50". The range check
    // leaves out the -1 that stands for no priority, so the policy is then shown alone.
    if ((policy == "FIFO" || policy == "RR") && cause.priority >= 0 && cause.priority < 100) {
        policy += ' ';
        policy += std::to_string(99 - cause.priority);
    }
    return policy;
}

} // namespace

std::string cause_label(const CauseOverOperations& cause)
{
    const std::string scheduling = scheduling_text(cause);
    return cause_kind_row(cause.kind).label({cause.name, cause.number, scheduling});
}

std::vector<LabelledShare> shown_shares(const ProgramExplanation& explanation)
{
    std::vector<LabelledShare> shares;
    double others = 0;
    // One cause beyond the named ones is named too: "1 other cause" would hide no more than its name.
    const size_t named = explanation.causes.size() == causes_named + 1 ? explanation.causes.size() : causes_named;
    // Five causes are all named; six give four names and "2 other causes".
    for (size_t i = 0; i < explanation.causes.size(); ++i) {
        if (i < named) {
            shares.push_back({cause_label(explanation.causes[i]), explanation.causes[i].share});
        } else {
            others += explanation.causes[i].share;
        }
    }
    if (explanation.causes.size() > named) {
        // Subtracting causes_named is right here although named can be larger: it is larger only
        // for exactly five causes, and then none are left over.
        shares.push_back({std::to_string(explanation.causes.size() - causes_named) + " other causes", others});
    }
    shares.push_back({"not seen by this kernel", explanation.not_seen_share});
    return shares;
}

std::vector<std::string> explanation_notes(const ProgramReport& program)
{
    if (!program.explanation) {
        return {};
    }
    const ProgramExplanation& explanation = *program.explanation;
    const std::string head = program.name + ": worst " + std::to_string(explanation.operations.size()) + " operations";
    std::vector<std::string> lines;
    if (explanation.operations_explained == 0) {
        lines.push_back(head + ", none explained");
    } else {
        std::string line = head + ", " + count_text(explanation.excess_cycles) + " cycles over p50: ";
        for (const LabelledShare& shown : shown_shares(explanation)) {
            line += shown.label + " " + percent_text(shown.share) + ", ";
        }
        // The last is the part not seen, which the steal time beside it may account for.
        line.resize(line.size() - 2);
        lines.push_back(line + " (steal " + format_number(explanation.steal_percent, "%.1f %%") + ")");
    }
    // Counts equal reasons together; the map also fixes their order by text, so the same findings
    // give the same line.
    std::map<std::string, int> reasons;
    for (const ExplainedOperation& operation : explanation.operations) {
        if (operation.unexplained) {
            ++reasons[*operation.unexplained];
        }
    }
    // The subtraction is unsigned, so operations_explained must not exceed the number of
    // operations listed.
    const std::uint64_t unexplained = explanation.operations.size() - explanation.operations_explained;
    if (unexplained > 0 || explanation.lost_events > 0) {
        std::string why;
        for (const auto& [reason, count] : reasons) {
            // The first reason opens the parenthesis that the line below closes, giving for
            // example " (reason A ×2; reason B".
            why += (why.empty() ? " (" : "; ") + reason + (count > 1 ? " ×" + std::to_string(count) : "");
        }
        lines.push_back(program.name + ": " + std::to_string(unexplained) + " of " +
                        std::to_string(explanation.operations.size()) + " left unexplained" +
                        (why.empty() ? "" : why + ")") + ", " + std::to_string(explanation.lost_events) +
                        " events lost");
    }
    return lines;
}
