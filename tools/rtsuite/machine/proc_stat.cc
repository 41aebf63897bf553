/*
 * Turns the per-processor tick counters of proc/stat into shares of the time between two readings.
 * read_cpu_times takes one reading; cpu_shares subtracts two of them, processor by processor, and
 * adds up the differences before it divides.
 */
#include "proc_stat.h"

#include <sstream>

#include "system_file.h"

namespace {

// A counter's growth; zero should it have gone back (iowait can, per processor).
std::uint64_t growth(std::uint64_t before, std::uint64_t after)
{
    // The counters are unsigned, so a plain subtraction from 7 back to 5 would wrap to a huge
    // number.
    return after > before ? after - before : 0;
}

} // namespace

std::map<int, CpuTimes> read_cpu_times(const std::string& root)
{
    std::map<int, CpuTimes> times;
    const std::optional<std::string> text = read_system_file(root, "proc/stat");
    std::istringstream lines(text.value_or(""));
    std::string line;
    while (std::getline(lines, line)) {
        // "cpu" alone is the sum of all; older kernels end the line before steal.
        if (!line.starts_with("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9') {
            continue;
        }
        std::istringstream fields(line.substr(3));
        int cpu;
        CpuTimes t;
        // Extraction stops at the end of a short line, and the fields it did not reach stay 0.
        fields >> cpu >> t.user >> t.nice >> t.system >> t.idle >> t.iowait >> t.irq >> t.softirq >> t.steal;
        times[cpu] = t;
    }
    return times;
}

CpuShares cpu_shares(const std::map<int, CpuTimes>& before, const std::map<int, CpuTimes>& after,
                     const std::vector<int>& cpus)
{
    std::uint64_t busy = 0, steal = 0, all = 0;
    for (const int cpu : cpus) {
        const auto from = before.find(cpu);
        const auto to = after.find(cpu);
        if (from == before.end() || to == after.end()) {
            continue;
        }
        const CpuTimes& a = from->second;
        const CpuTimes& b = to->second;
        const std::uint64_t running = growth(a.user, b.user) + growth(a.nice, b.nice) + growth(a.system, b.system) +
                                      growth(a.irq, b.irq) + growth(a.softirq, b.softirq);
        const std::uint64_t stolen = growth(a.steal, b.steal);
        busy += running;
        steal += stolen;
        // Growth of 30 user, 10 steal and 60 idle ticks makes 100 in all: 30 percent busy, 10
        // percent stolen.
        all += running + stolen + growth(a.idle, b.idle) + growth(a.iowait, b.iowait);
    }
    // Without this the divisions below would be 0/0.
    if (all == 0) {
        return {};
    }
    return {100.0 * static_cast<double>(busy) / static_cast<double>(all),
            100.0 * static_cast<double>(steal) / static_cast<double>(all)};
}
