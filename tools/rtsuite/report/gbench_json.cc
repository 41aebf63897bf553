#include "gbench_json.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "aggregate.h"
#include "record_name.h"
#include "report_header.h"
#include "value_names.h"

namespace {

using nlohmann::json;

// The JSON layout of Google Benchmark's output that this writes.
constexpr int gbench_schema_version = 1;

// Google Benchmark tells only debug from release builds.
std::string library_build_type(const std::string& build_type)
{
    // Only exactly "Debug" counts as a debug build; an empty type becomes "release" too.
    return build_type == "Debug" ? "debug" : "release";
}

// The entry's name: the program's, and in an A/B session's file its side after a slash
// ("semring/base"), as Google Benchmark names a family's instances, so that compare.py keeps the
// sides apart.
std::string benchmark_name(const ProgramReport& program)
{
    return program.side ? program.name + "/" + std::string(name_of(*program.side)) : program.name;
}

// The entry's label: the side's options where it was given any, then the placement and processors.
std::string benchmark_label(const SuiteReport& report, const ProgramReport& program)
{
    const std::string side = side_text(report, program);
    const std::string placement =
        program.placement ? std::string(name_of(*program.placement)) + " on " + program.cpus : "";
    return side.empty() || placement.empty() ? side + placement : side + "; " + placement;
}

// One counted run as an iteration entry: its nanoseconds per operation and its cycle figures.
json benchmark_entry(const SuiteReport& report, const ProgramReport& program, size_t family, size_t run_index,
                     double nanoseconds_per_cycle)
{
    const RunRecord& run = program.runs[run_index];
    json entry = {
        {"name", benchmark_name(program)},   {"family_index", family},
        {"per_family_instance_index", 0},    {"run_name", benchmark_name(program)},
        {"run_type", "iteration"},           {"repetitions", program.runs.size()},
        {"repetition_index", run_index},     {"threads", run.results.empty() ? 1 : run.results.size()},
        {"iterations", program.ops_per_run}, {"time_unit", "ns"},
    };
    if (const std::string label = benchmark_label(report, program); !label.empty()) {
        entry["label"] = label;
    }
    if (const auto average = mean_average(run)) {
        entry["average_cycles"] = *average;
    }
    if (run.distribution && run.distribution->count > 0) {
        for (const auto& [name, field] : distribution_fields) {
            if (name != "count") {
                std::string counter = std::string(name) + "_cycles";
                std::replace(counter.begin(), counter.end(), '.', '_');
                entry[counter] = (*run.distribution).*field;
            }
        }
    }
    // The figure runs are compared by, in nanoseconds per operation.
    double nanoseconds = 0;
    if (run.evaluation_seconds) {
        entry["evaluation_seconds"] = *run.evaluation_seconds;
        nanoseconds = *run.evaluation_seconds * 1e9 / program.ops_per_run;
    } else if (const auto figure = run_figure(run)) {
        nanoseconds = *figure * nanoseconds_per_cycle;
    }
    entry["real_time"] = nanoseconds;
    entry["cpu_time"] = nanoseconds;
    return entry;
}

} // namespace

std::string report_to_gbench_json(const SuiteReport& report)
{
    const MachineInfo& machine = report.machine;
    json document = {
        {"context",
         {
             {"date", report.date},
             {"host_name", machine.host_name},
             {"executable", "rtsuite"},
             {"num_cpus", machine.cores},
             {"mhz_per_cpu", std::llround(static_cast<double>(machine.cycles_per_second) / 1e6)},
             {"cpu_scaling_enabled", false},
             {"caches", json::array()},
             {"library_build_type", library_build_type(machine.build_type)},
             {"json_schema_version", gbench_schema_version},
             // Beyond Google Benchmark's own keys, which its tools pass over: what rtsuite's reports begin with.
             {"rtsuite_version", machine.rtsuite_version},
             {"cpu_model", machine.cpu_model},
             {"kernel", machine.kernel},
             {"architecture", machine.architecture},
             {"counter", machine.counter ? json(counter_source_name(*machine.counter)) : json(nullptr)},
             {"preempt_rt", machine.check ? json(machine.check->preempt_rt) : json(nullptr)},
             {"hypervisor",
              machine.check && machine.check->hypervisor ? json(machine.check->hypervisor_name) : json(nullptr)},
             {"command_line",
              report.command_line.empty() ? json(nullptr) : json(shell_command_line(report.command_line))},
         }},
        {"benchmarks", json::array()},
    };
    const double nanoseconds_per_cycle = 1e9 / static_cast<double>(machine.cycles_per_second);
    for (size_t family = 0; family < report.programs.size(); ++family) {
        const ProgramReport& program = report.programs[family];
        for (size_t run = 0; run < program.runs.size(); ++run) {
            if (program.runs[run].failure.empty()) {
                document["benchmarks"].push_back(benchmark_entry(report, program, family, run, nanoseconds_per_cycle));
            }
        }
    }
    return document.dump(2) + "\n";
}
