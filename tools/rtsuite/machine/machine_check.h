// A check of the machine before and after a suite run: what could make its figures mean less.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cpu_topology.h"
#include "machine_record.h"
#include "proc_stat.h"
#include "processor_identification.h"

// What /proc and /sys show at one moment.
struct MachineSnapshot {
    std::map<int, CpuTimes> cpu_times;              // proc/stat, which lists the online processors
    SmtSiblings smt_siblings;                       // of the online processors
    double load_average_1min = 0;                   // proc/loadavg
    std::string clocksource;                        // the current one; "" when unknown
    std::map<int, std::string> frequency_governors; // of the processors that have cpufreq
    std::string hypervisor_type;                    // sys/hypervisor/type; "" when absent
    std::optional<bool> constant_tsc;               // proc/cpuinfo flags; none where there are no
    std::optional<bool> nonstop_tsc;                //   such flags (aarch64)
    bool preempt_rt = false;                        // sys/kernel/realtime is 1
    std::vector<int> isolated_cpus;                 // sys/devices/system/cpu/isolated
    std::string kernel_command_line;                // proc/cmdline

    bool operator==(const MachineSnapshot&) const = default;
};

// Read the snapshot under root ("/" on the machine, a tree of sample files in tests); a file
// that cannot be read leaves its fact at its empty value.
MachineSnapshot read_machine_snapshot(const std::string& root);

// Combine the snapshots taken before and after the run with CPUID's answer.
MachineCheck check_machine(const MachineSnapshot& start, const MachineSnapshot& end, const CpuidHypervisor& cpuid,
                           const std::vector<int>& cpus_used);
