// The suite report in Google Benchmark's JSON format, which its compare.py and the tools built
// around it (continuous-benchmark actions, dashboards) read.
#pragma once

#include <ostream>
#include <string>

#include "suite_report.h"

// The report as Google Benchmark writes one: "context" (date, host_name, num_cpus, mhz_per_cpu,
// caches, library_build_type, json_schema_version 1), then one "benchmarks" entry per counted
// run, named after its program, whose real_time and cpu_time are the nanoseconds per operation
// (the p50 where a distribution was recorded, else the average) and whose cycle figures are
// extra counters.
std::string report_to_gbench_json(const SuiteReport& report);

// `rtsuite export --format gbench RUN.json`: read a file written by `rtsuite run --json` (with or
// without schema_version) and print its export on out. Returns 0, or 2 with what and why on err
// when the file cannot be read or is not such a file.
int export_gbench(const std::string& run_path, std::ostream& out, std::ostream& err);
