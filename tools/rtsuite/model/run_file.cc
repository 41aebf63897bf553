#include "run_file.h"

#include <nlohmann/json.hpp>

#include "report_schema.h"

// Absent figures are written as null.
namespace nlohmann {
template <typename T>
struct adl_serializer<std::optional<T>> {
    static void to_json(json& j, const std::optional<T>& value)
    {
        j = value ? json(*value) : json(nullptr);
    }
    static void from_json(const json& j, std::optional<T>& value)
    {
        value = j.is_null() ? std::nullopt : std::optional<T>(j.get<T>());
    }
};
// A histogram bucket is the pair [lower_bound, count].
template <>
struct adl_serializer<HistogramBucket> {
    static void to_json(json& j, const HistogramBucket& bucket) { j = json::array({bucket.lower_bound, bucket.count}); }
    static void from_json(const json& j, HistogramBucket& bucket)
    {
        bucket = {j.at(0).get<std::uint64_t>(), j.at(1).get<std::uint64_t>()};
    }
};
} // namespace nlohmann

// Fields missing from a file written by an earlier version keep their defaults.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ResultLine, identity, total, label, average)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Spread, min, median, max)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TraceSummary, length, holder_changes, longest_run)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(SchedulingState, policy, priority)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(DistributionSummary, count, min, p50, p90, p99, p99_9, max)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(MachineCheck, hypervisor, hypervisor_name, cpus_used, processors_online,
                                                steal_percent, clocksource_at_start, clocksource_at_end, constant_tsc,
                                                nonstop_tsc, frequency_governors, load_average_1min_at_start,
                                                load_average_1min_at_end, smt_siblings_not_used, busiest_sibling,
                                                busiest_sibling_busy_percent, preempt_rt, isolated_cpus,
                                                kernel_command_line)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(MachineInfo, host_name, cpu_model, cores, kernel, cycles_per_second,
                                                rtsuite_version, build_type, check)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(RunRecord, command, exit_status, end_signal, timed_out, elapsed_seconds,
                                                out, err, results, evaluation_seconds, trace, distribution, histogram,
                                                scheduling, failure)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ProgramAggregate, cycles_per_op, ns_per_op, evaluation_seconds,
                                                trace_holder_changes, trace_longest_run, distribution, histogram,
                                                run_variation)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ProbeRun, ops, smallest_span_cycles)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ProgramReport, name, operation, placement, cpus, bound_each_thread,
                                                ops_per_run, ops_chosen_by, probe, runs, aggregate)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(SuiteReport, date, machine, priority, programs, warnings, all_succeeded)

std::string report_to_json(const SuiteReport& report)
{
    nlohmann::json document = report;
    document["schema_version"] = report_schema_version;
    return document.dump(2) + "\n";
}

SuiteReport report_from_json(const std::string& text)
{
    return nlohmann::json::parse(text).get<SuiteReport>();
}
