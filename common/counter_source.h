// The counters that the programs' cycle counter may read, with the names and units that the
// runner's files and reports give them.
#pragma once

#include <array>
#include <utility>

enum class CounterSource {
    x86_tsc,             // the time-stamp counter (RDTSC)
    arm_virtual_count,   // the generic timer's virtual count (CNTVCT)
    monotonic_raw_clock, // CLOCK_MONOTONIC_RAW, in nanoseconds: no counter that user space can read
};

// Each counter with its name; the time-stamp counter's is the trace clock's name for it.
inline constexpr std::array counter_source_names{
    std::pair{CounterSource::x86_tsc, "x86-tsc"},
    std::pair{CounterSource::arm_virtual_count, "arm-cntvct"},
    std::pair{CounterSource::monotonic_raw_clock, "clock-monotonic-raw"},
};

// The counter's name, as counter_source_names gives it.
constexpr const char* counter_source_name(CounterSource source)
{
    for (const auto& [named, name] : counter_source_names) {
        if (named == source) {
            return name;
        }
    }
    return "unknown";
}

// What its readings count: the counter's ticks ("cycles", as the programs' lines call them), or
// "ns" for the clock's fallback.
constexpr const char* counter_unit(CounterSource source)
{
    return source == CounterSource::monotonic_raw_clock ? "ns" : "cycles";
}
