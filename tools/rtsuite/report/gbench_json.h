// The suite report in Google Benchmark's JSON format, which its compare.py and the tools built
// around it (continuous-benchmark actions, dashboards) read.
#pragma once

#include <string>

#include "suite_report.h"

// The report as Google Benchmark writes one: "context" (date, host_name, num_cpus, mhz_per_cpu,
// caches, library_build_type, json_schema_version 1), then one "benchmarks" entry per counted
// run, named after its program, whose real_time and cpu_time are the nanoseconds per operation
// (the p50 where a distribution was recorded, else the average) and whose cycle figures are
// extra counters.
std::string report_to_gbench_json(const SuiteReport& report);
