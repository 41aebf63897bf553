/*
 * Records the state of the machine at one moment and compares two such records into a verdict on
 * the conditions of a run. The snapshot is taken once before and once after the measured work.
 * Load, clock source and governors are reported from both, processor shares come from the
 * difference of the time counters, and facts taken as fixed come from the start alone. Files are
 * looked up under a given root, and most of those missing become empty text.
 */
#include "machine_check.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "cpu_list.h"
#include "system_file.h"

namespace {

std::string file_or_empty(const std::string& root, const std::string& path)
{
    return read_system_file(root, path).value_or("");
}

// The processors come out ascending, as the map holds them.
std::vector<int> cpus_of(const std::map<int, CpuTimes>& times)
{
    std::vector<int> cpus;
    for (const auto& [cpu, ignored] : times) {
        cpus.push_back(cpu);
    }
    return cpus;
}

// The words of the first "flags" line of proc/cpuinfo (x86); none where it has no such line.
std::optional<std::set<std::string>> processor_flags(const std::string& root)
{
    // Only the first matching line is read and its words become a set, so that a flag is matched
    // as a whole word and not as part of a longer one.
    std::istringstream lines(file_or_empty(root, "proc/cpuinfo"));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(':');
        if (!line.starts_with("flags") || colon == std::string::npos) {
            continue;
        }
        std::istringstream words(line.substr(colon + 1));
        std::set<std::string> flags;
        for (std::string word; words >> word;) {
            flags.insert(word);
        }
        return flags;
    }
    return std::nullopt;
}

} // namespace

MachineSnapshot read_machine_snapshot(const std::string& root)
{
    MachineSnapshot snapshot;
    snapshot.cpu_times = read_cpu_times(root);
    // The processors with time counters are taken as those online; siblings and governors are read
    // for exactly these.
    const std::vector<int> online = cpus_of(snapshot.cpu_times);
    snapshot.smt_siblings = read_smt_siblings(root, online);
    // Extraction stops at the first blank, so only the first of the averages in the line is taken.
    std::istringstream(file_or_empty(root, "proc/loadavg")) >> snapshot.load_average_1min;
    snapshot.clocksource = file_or_empty(root, "sys/devices/system/clocksource/clocksource0/current_clocksource");
    for (const int cpu : online) {
        const std::optional<std::string> governor =
            read_system_file(root, "sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq/scaling_governor");
        // A processor without a governor file gets no entry, which check_machine passes over.
        if (governor) {
            snapshot.frequency_governors[cpu] = *governor;
        }
    }
    snapshot.hypervisor_type = file_or_empty(root, "sys/hypervisor/type");
    // Without a flags line both TSC fields keep their defaults.
    if (const auto flags = processor_flags(root)) {
        snapshot.constant_tsc = flags->contains("constant_tsc");
        snapshot.nonstop_tsc = flags->contains("nonstop_tsc");
    }
    snapshot.preempt_rt = file_or_empty(root, "sys/kernel/realtime") == "1";
    // The parse error is ignored on purpose: an empty or missing list comes back with no
    // processors, which is the right reading for no isolation.
    snapshot.isolated_cpus = parse_cpu_list(file_or_empty(root, "sys/devices/system/cpu/isolated")).cpus;
    snapshot.kernel_command_line = file_or_empty(root, "proc/cmdline");
    return snapshot;
}

MachineCheck check_machine(const MachineSnapshot& start, const MachineSnapshot& end, const CpuidHypervisor& cpuid,
                           const std::vector<int>& cpus_used)
{
    MachineCheck check;
    // Either source is enough. For the name, the sysfs type wins over the CPUID signature when
    // both are there.
    check.hypervisor = cpuid.present || !start.hypervisor_type.empty();
    check.hypervisor_name = start.hypervisor_type.empty() ? cpuid.vendor : start.hypervisor_type;
    check.cpus_used = cpus_used;
    check.processors_online = static_cast<int>(start.cpu_times.size());
    check.steal_percent = cpu_shares(start.cpu_times, end.cpu_times, cpus_used).steal_percent;
    check.clocksource_at_start = start.clocksource;
    check.clocksource_at_end = end.clocksource;
    check.constant_tsc = start.constant_tsc;
    check.nonstop_tsc = start.nonstop_tsc;
    // Collects the governors of the used processors from both snapshots without duplicates, so one
    // that changed during the run shows up as two names.
    std::set<std::string> governors;
    for (const MachineSnapshot* snapshot : {&start, &end}) {
        for (const int cpu : cpus_used) {
            if (const auto found = snapshot->frequency_governors.find(cpu);
                found != snapshot->frequency_governors.end()) {
                governors.insert(found->second);
            }
        }
    }
    check.frequency_governors.assign(governors.begin(), governors.end());
    check.load_average_1min_at_start = start.load_average_1min;
    check.load_average_1min_at_end = end.load_average_1min;
    std::set<int> siblings;
    // Finds processors that share a core with a used one but are not used themselves: with 1 used
    // and cores {0,4} and {1,5}, that is 5. The binary search needs cpus_used ascending.
    for (const int cpu : cpus_used) {
        for (const auto& [other, ignored] : start.smt_siblings) {
            if (are_smt_siblings(start.smt_siblings, cpu, other) &&
                !std::binary_search(cpus_used.begin(), cpus_used.end(), other)) {
                siblings.insert(other);
            }
        }
    }
    check.smt_siblings_not_used.assign(siblings.begin(), siblings.end());
    for (const int sibling : check.smt_siblings_not_used) {
        const double busy = cpu_shares(start.cpu_times, end.cpu_times, {sibling}).busy_percent;
        // A negative busiest_sibling means none is recorded yet, so the first is taken even at 0
        // percent. Later ones must be strictly busier, so a tie keeps the lowest number.
        if (check.busiest_sibling < 0 || busy > check.busiest_sibling_busy_percent) {
            check.busiest_sibling = sibling;
            check.busiest_sibling_busy_percent = busy;
        }
    }
    check.preempt_rt = start.preempt_rt;
    check.isolated_cpus = start.isolated_cpus;
    check.kernel_command_line = start.kernel_command_line;
    return check;
}
