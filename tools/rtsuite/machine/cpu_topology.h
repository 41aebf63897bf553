// Which processors share a core (SMT siblings), as sysfs tells it.
#pragma once

#include <map>
#include <string>
#include <vector>

// Each processor's SMT siblings, itself included, ascending.
using SmtSiblings = std::map<int, std::vector<int>>;

// The siblings of each given processor from root's (on the machine "/")
// sys/devices/system/cpu/cpuN/topology/thread_siblings_list; a processor whose list is missing
// or unreadable stands alone.
SmtSiblings read_smt_siblings(const std::string& root, const std::vector<int>& cpus);

// Whether two different processors share a core; unknown processors share with none.
bool are_smt_siblings(const SmtSiblings& siblings, int cpu, int other);
