// `rtsuite run --explain` on this machine's kernel: real runs of two programs traced, their worst
// operations in the run file and the table's notes, and tracefs left as it was found. Needs root
// and tracefs.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "program_run.h"
#include "tracefs.h"

namespace {

// This machine's rtsuite instances under tracefs; none where it is not mounted.
std::vector<std::string> rtsuite_instances()
{
    std::vector<std::string> names;
    // Passing an error code keeps a missing instances directory from throwing: the iterator starts
    // at its end and the list stays empty.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(tracefs_path) + "/instances", error)) {
        if (entry.path().filename().string().starts_with("rtsuite-")) {
            names.push_back(entry.path().filename());
        }
    }
    return names;
}

TEST(ExplainRun, ExplainsTheWorstOperationsOfEachProgramAndLeavesTracefsAsItWas)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "tracing needs root";
    }
    if (!kernel_has_tracefs()) {
        GTEST_SKIP() << "this kernel has no tracefs";
    }
    // Both readings come before the run, since the program may mount tracefs and make instances
    // itself; the comparisons below need the earlier state.
    const bool mounted_before = is_tracefs(tracefs_path);
    const std::vector<std::string> instances_before = rtsuite_instances();
    const std::string json =
        (std::filesystem::temp_directory_path() / ("rtsuite-explain-run-" + std::to_string(getpid()) + ".json"))
            .string();
    // Two programs run twice each, and the 3 given to --explain is the count expected per program
    // below, not per run.
    const ProgramRun run = run_program({program_path("rtsuite"), "run", "--explain=3", "semlock", "sigpong", "--repeat",
                                        "2", "--ops", "2000", "--json", json});
    std::ifstream file(json);
    // With exceptions off, a missing or malformed file gives a discarded value, so the removal and
    // the tracefs checks still happen before the assertion on it ends the test.
    const nlohmann::json report = nlohmann::json::parse(file, nullptr, false);
    std::filesystem::remove(json);

    // These come ahead of the exit status assertion so that tracefs is checked even after a failed
    // run.
    EXPECT_EQ(is_tracefs(tracefs_path), mounted_before);
    EXPECT_EQ(rtsuite_instances(), instances_before);
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    ASSERT_FALSE(report.is_discarded());
    EXPECT_EQ(report["settings"]["explain"], 3);
    // The command line names no events, so the report must say the default set was used.
    EXPECT_EQ(report["settings"]["explain_events"], "default");
    for (const nlohmann::json& program : report["programs"]) {
        const std::string name = program["name"];
        const nlohmann::json& explanation = program["explanation"];
        ASSERT_TRUE(explanation.is_object()) << name;
        EXPECT_EQ(explanation["worst_asked"], 3) << name;
        EXPECT_EQ(explanation["events"], "default") << name;
        const nlohmann::json& operations = explanation["operations"];
        // This must stop the test on a wrong size, because indexing a constant JSON array past its
        // end is undefined.
        ASSERT_EQ(operations.size(), 3u) << name;
        // The worst of every run's worst: the longest is the pooled distribution's maximum.
        EXPECT_EQ(operations[0]["cycles"], program["aggregate"]["distribution"]["max"]) << name;
        std::uint64_t explained = 0;
        for (size_t i = 0; i < operations.size(); ++i) {
            const nlohmann::json& operation = operations[i];
            // Runs are numbered from 1, and either of the two may supply any of the worst
            // operations.
            EXPECT_TRUE(operation["run"] == 1 || operation["run"] == 2) << name;
            if (i > 0) {
                // Longest first, with ties allowed: 900, 700, 700 passes and 700, 900 does not.
                EXPECT_GE(operations[i - 1]["cycles"], operation["cycles"]) << name;
            }
            // A null reason means the operation was explained, so null, null and a text count as
            // 2.
            explained += operation["unexplained"].is_null() ? 1 : 0;
        }
        EXPECT_EQ(explanation["operations_explained"], explained) << name;
        EXPECT_NE(run.out.find(name + ": worst 3 operations"), std::string::npos) << run.out;
        for (const nlohmann::json& each : program["runs"]) {
            EXPECT_GT(each["pid"], 0) << name;
        }
    }
}

} // namespace
