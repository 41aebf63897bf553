// What a run records of the machine: its description, what the machine check found around the
// run, and the scheduling a program ran under.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "counter_source.h"

// What the machine check found before and after a suite run on cpus_used.
struct MachineCheck {
    bool hypervisor = false;
    std::string hypervisor_name; // sysfs's type, else CPUID's signature; "" when unnamed
    std::vector<int> cpus_used;  // ascending
    int processors_online = 0;
    double steal_percent = 0; // of the used processors' time between the snapshots
    std::string clocksource_at_start;
    std::string clocksource_at_end;
    std::optional<bool> constant_tsc; // none where the processor has no such flag
    std::optional<bool> nonstop_tsc;
    std::vector<std::string> frequency_governors; // distinct ones of the used processors; none without cpufreq
    double load_average_1min_at_start = 0;
    double load_average_1min_at_end = 0;
    std::vector<int> smt_siblings_not_used; // siblings of used processors that the run did not use
    int busiest_sibling = -1;               // the busiest of those during the run; -1 for none
    double busiest_sibling_busy_percent = 0;
    bool preempt_rt = false;
    std::vector<int> isolated_cpus;
    std::string kernel_command_line;

    bool operator==(const MachineCheck&) const = default;
};

struct MachineInfo {
    std::string host_name;
    std::string cpu_model;
    unsigned cores = 0;
    std::string kernel;
    std::string architecture; // the programs' build: "x86_64", "i686", "aarch64", "arm"; "" in files before it
    std::optional<CounterSource> counter; // what the programs' counter reads; none in files before it
    std::uint64_t cycles_per_second = 0;  // of that counter (10^9 for the nanosecond clock)
    // The smallest interval the counter typically shows (machine/counter_step.h); none in files before it.
    std::optional<std::uint64_t> counter_step_cycles;
    std::string rtsuite_version;
    std::string build_type;
    std::optional<MachineCheck> check; // before and after the run; none until the run has ended

    bool operator==(const MachineInfo&) const = default;
};

// A process's scheduling policy and static priority.
struct SchedulingState {
    std::string policy; // "SCHED_FIFO", "SCHED_RR", "SCHED_OTHER", "SCHED_BATCH", "SCHED_IDLE", "SCHED_DEADLINE"
    int priority = 0;   // 0 outside the real-time policies

    bool operator==(const SchedulingState&) const = default;
};
