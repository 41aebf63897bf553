/*
 * Builds a map from each processor to the processors on its core and answers whether two of them
 * share one. The lookup uses binary search, which works because parse_cpu_list returns its numbers
 * ascending.
 */
#include "cpu_topology.h"

#include <algorithm>

#include "cpu_list.h"
#include "system_file.h"

SmtSiblings read_smt_siblings(const std::string& root, const std::vector<int>& cpus)
{
    SmtSiblings siblings;
    for (const int cpu : cpus) {
        const std::optional<std::string> text = read_system_file(
            root, "sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/thread_siblings_list");
        CpuListParse parsed = text ? parse_cpu_list(*text) : CpuListParse{{}, "unreadable"};
        // A missing file and text that does not parse end the same way: the processor is listed as
        // its own only sibling.
        siblings[cpu] = parsed.error.empty() ? std::move(parsed.cpus) : std::vector<int>{cpu};
    }
    return siblings;
}

bool are_smt_siblings(const SmtSiblings& siblings, int cpu, int other)
{
    const auto lists = [&](int owner, int member) {
        const auto found = siblings.find(owner);
        return found != siblings.end() && std::binary_search(found->second.begin(), found->second.end(), member);
    };
    // Either side's list is enough, so that a list missing on one side does not hide the pair.
    return cpu != other && (lists(cpu, other) || lists(other, cpu));
}
