// Processor lists in taskset's list syntax, the syntax sysfs uses too: "0-3,8,10-14", "0-10:2",
// and a list that is not within the processors this process may use.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The last processor number an affinity mask (cpu_set_t) can hold.
constexpr int last_cpu_in_mask = 1023;

// A list read from text: its processors, or why the text is not a list.
struct CpuListParse {
    std::vector<int> cpus; // ascending, each once
    std::string error;     // empty when the text is a list
};

// Read comma-separated items N, N-M or N-M:S (every S-th from N up to M); refuses an empty list or
// item, blanks, a backward range, stride 0 and numbers beyond last_cpu_in_mask.
CpuListParse parse_cpu_list(std::string_view text);

// The processors (ascending, each once) as taskset prints them: runs of three or more as N-M,
// the rest one by one; "" for none.
std::string format_cpu_list(const std::vector<int>& cpus);

// Why requested processors cannot be used when they are not all permitted (this process's
// affinity mask), or none when they can.
std::optional<std::string> cpus_refusal(const std::vector<int>& requested, const std::vector<int>& permitted);
