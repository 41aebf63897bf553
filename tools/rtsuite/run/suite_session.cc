/*
 * Opens a session with its date, machine description and first machine reading, and closes it by
 * taking a second reading, checking the two against each other and building the warnings.
 */
#include "suite_session.h"

#include <algorithm>

#include "machine_description.h"
#include "processor_identification.h"

namespace {

// Where the kernel's files lie for the machine check.
constexpr const char* system_root = "/";

} // namespace

SuiteSession begin_session()
{
    SuiteSession session;
    session.report.date = local_time_now();
    session.report.machine = describe_machine();
    session.report.all_succeeded = true;
    session.start = read_machine_snapshot(system_root);
    return session;
}

SuiteReport end_session(SuiteSession session)
{
    std::vector<int>& cpus_used = session.cpus_used;
    // std::unique drops only neighbouring duplicates, so the sort must come first: 3, 1, 3 becomes
    // 1, 3.
    std::sort(cpus_used.begin(), cpus_used.end());
    cpus_used.erase(std::unique(cpus_used.begin(), cpus_used.end()), cpus_used.end());
    const MachineCheck check =
        check_machine(session.start, read_machine_snapshot(system_root), read_cpuid_hypervisor(), cpus_used);
    // Only the report is moved out; the placements, variations and scheduling lines are still read
    // from session below.
    SuiteReport report = std::move(session.report);
    report.warnings = session_warnings(check, session.placements, session.variations, session.scheduling_lines);
    report.machine.check = check;
    return report;
}
