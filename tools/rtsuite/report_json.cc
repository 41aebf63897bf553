/*
 * Converts a suite report to indented JSON text and back, using nlohmann::json. The macros
 * generate both directions for each structure from one list of members, and the serializer for
 * optionals lets absent figures survive the round trip as null.
 */
#include "report_json.h"

#include <nlohmann/json.hpp>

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
        // Null clears the target, so a value it held before does not remain.
        value = j.is_null() ? std::nullopt : std::optional<T>(j.get<T>());
    }
};
} // namespace nlohmann

// Member names become the JSON keys, so renaming one changes the format. Reading throws when a
// listed key is missing.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(ResultLine, identity, total, label, average)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Spread, min, median, max)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(TraceSummary, length, holder_changes, longest_run)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(MachineInfo, cpu_model, cores, kernel, cycles_per_second)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(RunRecord, command, exit_status, end_signal, timed_out, elapsed_seconds, out, err,
                                   results, evaluation_seconds, trace, failure)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(ProgramAggregate, cycles_per_op, ns_per_op, evaluation_seconds,
                                   trace_holder_changes, trace_longest_run)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(ProgramReport, name, operation, ops_per_run, runs, aggregate)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(SuiteReport, machine, programs, all_succeeded)

std::string report_to_json(const SuiteReport& report)
{
    return nlohmann::json(report).dump(2) + "\n";
}

SuiteReport report_from_json(const std::string& text)
{
    // Malformed text or a value of the wrong type ends in an exception from the library, not in a
    // partly filled report.
    return nlohmann::json::parse(text).get<SuiteReport>();
}
