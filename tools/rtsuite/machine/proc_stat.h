// Processor time from /proc/stat: how busy processors were and how much the host stole.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One processor's time since boot, in clock ticks (guest time is inside user and nice).
struct CpuTimes {
    std::uint64_t user = 0;
    std::uint64_t nice = 0;
    std::uint64_t system = 0;
    std::uint64_t idle = 0;
    std::uint64_t iowait = 0;
    std::uint64_t irq = 0;
    std::uint64_t softirq = 0;
    std::uint64_t steal = 0;

    bool operator==(const CpuTimes&) const = default;
};

// The "cpuN" lines of root's proc/stat, by processor; empty when the file cannot be read.
std::map<int, CpuTimes> read_cpu_times(const std::string& root);

// How the ticks between two readings were spent, over some processors.
struct CpuShares {
    double busy_percent = 0;  // running anything (user, nice, system, irq, softirq)
    double steal_percent = 0; // taken by the host for other work
};

// The shares of the ticks that passed from before to after on cpus; processors missing from
// either reading are left out, and no ticks give zero shares.
CpuShares cpu_shares(const std::map<int, CpuTimes>& before, const std::map<int, CpuTimes>& after,
                     const std::vector<int>& cpus);
