// The suite runner's reading of the programs' output, its statistics and its three reports.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>
#include <utility>

#include "aggregate.h"
#include "catalogue.h"
#include "distribution_merge.h"
#include "explanation_notes.h"
#include "export_command.h"
#include "figure_notes.h"
#include "gbench_json.h"
#include "machine_description.h"
#include "number_text.h"
#include "operation_figure.h"
#include "output_parse.h"
#include "paired_comparison.h"
#include "paired_report.h"
#include "program_run.h"
#include "recorded_operations.h"
#include "report_svg.h"
#include "report_table.h"
#include "run_file.h"
#include "run_judgement.h"
#include "statistics.h"
#include "suite_report.h"
#include "text_table.h"
#include "trace_summary.h"
#include "value_names.h"

namespace {

// A printed line and the parts expected from it: identity, total, label and average. The label
// keeps the separators around it, so "; on mutex - " and ";\ton semaphore - " are told apart by
// their white space as well.
struct LineCase {
    const char* line;
    ResultLine expected;
};

// Lines as the programs print them on this machine, with the largest totals they can print.
const LineCase result_line_cases[] = {
    {"2\t: cycles - 1113084; on semaphore - 1113", {"2", 1113084, "; on semaphore - ", 1113}},
    {"3\t: cycles - 880415; on mutex - 880", {"3", 880415, "; on mutex - ", 880}},
    {"2\t: cycles - 1964062; on sched - 982", {"2", 1964062, "; on sched - ", 982}},
    {"4\t: cycles - 6119560;\ton semaphore - 3059", {"4", 6119560, ";\ton semaphore - ", 3059}},
    {"22541 -> 22540\t: cycles - 342056; on signal - 57009", {"22541 -> 22540", 342056, "; on signal - ", 57009}},
    {"2\t: cycles - 4294967296; on semaphore - 4294967296", {"2", 4294967296u, "; on semaphore - ", 4294967296u}},
    {"3\t: cycles - 18446744073709551615; on mutex - 9223372036854775807",
     {"3", std::numeric_limits<std::uint64_t>::max(), "; on mutex - ", 9223372036854775807u}},
};

// The build's list of benchmark programs (the ones the tests start) is the runner's catalogue.
TEST(Catalogue, ListsTheBenchmarkProgramsTheBuildKnows)
{
    // Names are joined by single spaces with none at the end, to match the form of the build's
    // macro. As whole strings are compared, a different order fails as well as a missing name.
    std::string names;
    for (const BenchmarkProgram& program : benchmark_programs()) {
        if (!names.empty()) {
            names += ' ';
        }
        names += program.name;
    }
    EXPECT_EQ(names, RTSUITE_BENCHMARK_PROGRAMS);
}

TEST(ParseResultLine, ReadsEveryProgramsForm)
{
    for (const LineCase& c : result_line_cases) {
        const auto parsed = parse_result_line(c.line);
        ASSERT_TRUE(parsed.has_value()) << c.line;
        EXPECT_EQ(*parsed, c.expected) << c.line;
    }
}

TEST(ParseResultLine, RefusesOtherLines)
{
    // Near misses of the accepted form. 18446744073709551616 is one more than 64 bits hold and
    // must not wrap to 0; -5 must not turn into a huge unsigned number, as strtoull would make it;
    // and 3x shows that the average has to end the line.
    for (const char* line :
         {"", "2323232323", "evaluation time: 1.5 sec.", "2\t: cycles - ; on mutex - 3",
          "2\t: cycles - 12; on mutex - ", "2\t: cycles - 12; on mutex - 3x", "\t: cycles - 1; on mutex - 1",
          "2\t: cycles - 18446744073709551616; on mutex - 1", "2\t: cycles - -5; on mutex - 1",
          "2 : cycles - 5; on mutex - 1", "2\t: cycles - 5 on mutex - 1"}) {
        EXPECT_FALSE(parse_result_line(line).has_value()) << line;
    }
}

TEST(ParseEvaluationTime, ReadsTheDefaultFloatingPointForms)
{
    // The forms a C++ stream gives a double by default: six significant digits, and an exponent
    // for very small or large values. Comparing with == is sound because text and literal hold the
    // same decimal figure.
    const struct {
        const char* line;
        std::optional<double> seconds;
    } cases[] = {
        {"evaluation time: 1.5 sec.", 1.5},
        {"evaluation time: 12.3457 sec.", 12.3457},
        {"evaluation time: 2.34e-05 sec.", 2.34e-05},
        {"evaluation time: 1e+06 sec.", 1e6},
        {"evaluation time: 0 sec.", 0.0},
        {"evaluation time:  sec.", std::nullopt},
        {"evaluation time: 1.5 sec", std::nullopt},
        {"evaluation time: 1.5s sec.", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_evaluation_time(c.line), c.seconds) << c.line;
    }
}

TEST(ParseOutput, SortsAWholeRunsOutput)
{
    const ParsedOutput traced =
        parse_output("3\t: cycles - 10; on semaphore - 5\n2\t: cycles - 8; on semaphore - 4\n2323\n", true);
    EXPECT_EQ(traced.results.size(), 2u);
    EXPECT_EQ(traced.trace, "2323");
    EXPECT_TRUE(traced.unrecognised.empty());

    const ParsedOutput untraced = parse_output("2\t: cycles - 8; on semaphore - 4\n2323\n", false);
    EXPECT_FALSE(untraced.trace.has_value());
    EXPECT_EQ(untraced.unrecognised, std::vector<std::string>{"2323"});

    const ParsedOutput listed = parse_output("evaluation time: 1.23 sec.\n", false);
    EXPECT_EQ(listed.evaluation_seconds, 1.23);
}

TEST(SpreadOf, MinimumMedianMaximum)
{
    // No values give zeros instead of an error, so a caller that must tell "no figures" from
    // "zero" has to check for emptiness itself.
    EXPECT_EQ(spread_of({}), (Spread{0, 0, 0}));
    EXPECT_EQ(spread_of({7}), (Spread{7, 7, 7}));
    EXPECT_EQ(spread_of({9, 1, 5}), (Spread{1, 5, 9}));
    // Values may come unsorted, and an even count takes the mean of the middle two: 1, 2, 4, 10
    // gives (2 + 4) / 2 = 3.
    EXPECT_EQ(spread_of({4, 1, 10, 2}), (Spread{1, 3, 10}));
}

TEST(SummariseTrace, CountsHolderChangesAndTheLongestRun)
{
    // The figures are the length, the changes between neighbouring marks and the longest stretch
    // of one mark. 223332 splits into 22, 333 and 2: length 6, 2 changes, longest 3. An empty
    // trace has no stretch at all, so its longest is 0, not 1.
    EXPECT_EQ(summarise_trace(""), (TraceSummary{0, 0, 0}));
    EXPECT_EQ(summarise_trace("2"), (TraceSummary{1, 0, 1}));
    EXPECT_EQ(summarise_trace("232323"), (TraceSummary{6, 5, 1}));
    EXPECT_EQ(summarise_trace("223332"), (TraceSummary{6, 2, 3}));
    EXPECT_EQ(summarise_trace("423423"), (TraceSummary{6, 5, 1}));
    EXPECT_EQ(summarise_trace("3333"), (TraceSummary{4, 0, 4}));
}

TEST(AggregateRuns, OnlySuccessfulRunsCount)
{
    RunRecord good;
    good.results = {{"2", 1000, "; on semaphore - ", 100}, {"3", 3000, "; on semaphore - ", 300}};
    good.trace = TraceSummary{20, 10, 4};
    // A copy of the good run with a wild average of 999999. If its failure text did not exclude
    // it, the maximum below would jump from 300 to 999999.
    RunRecord failed = good;
    failed.results = {{"2", 1, "; on semaphore - ", 999999}};
    failed.failure = "exit status 1";
    // Both threads' averages enter the spread one by one: 100 and 300 give a median of 200. At
    // 2,000,000,000 cycles per second a cycle lasts 0.5 ns, hence 50, 100 and 150.
    const ProgramAggregate aggregate = aggregate_runs({good, failed}, 10, 2'000'000'000);
    EXPECT_EQ(aggregate.cycles_per_op, (Spread{100, 200, 300}));
    EXPECT_EQ(aggregate.ns_per_op, (Spread{50, 100, 150}));
    EXPECT_EQ(aggregate.trace_holder_changes, (Spread{10, 10, 10}));
    EXPECT_FALSE(aggregate.evaluation_seconds.has_value());

    RunRecord listed;
    listed.evaluation_seconds = 2.5;
    const ProgramAggregate list_aggregate = aggregate_runs({listed}, 1000, 2'000'000'000);
    EXPECT_EQ(list_aggregate.evaluation_seconds, (Spread{2.5, 2.5, 2.5}));
    // 2.5 s over 1000 operations is 2.5 ms, or 2.5e6 ns, for each. A program that reports only a
    // time gets no cycle figures, not even ones converted back from it.
    EXPECT_EQ(list_aggregate.ns_per_op, (Spread{2.5e6, 2.5e6, 2.5e6}));
    EXPECT_FALSE(list_aggregate.cycles_per_op.has_value());
}

// The per-run figure whose variation is reported: the p50 where the runs have distributions (equal
// p50s do not vary, whatever the averages), else the mean of the averages, else the evaluation time.
TEST(AggregateRuns, RunVariationIsOfThePerRunFigure)
{
    // Builds a run with just the figures a case needs: an average of 0 leaves out the result
    // lines, and an empty optional leaves out the p50 or the time. Both threads get the same
    // average, so their mean is that average.
    const auto run = [](std::uint64_t average, std::optional<std::uint64_t> p50, std::optional<double> seconds) {
        RunRecord record;
        if (average > 0) {
            record.results = {{"2", average * 10, "; on semaphore - ", average},
                              {"3", average * 10, "; on semaphore - ", average}};
        }
        if (p50) {
            // The count of 20 stands for two threads with 10 operations each, in line with the 10
            // passed to aggregate_runs(). The histogram puts all 20 into the bucket of the p50, so
            // that both descriptions of the run agree.
            record.distribution = DistributionSummary{20, 1, *p50, *p50, *p50, *p50, *p50};
            record.histogram = {{histogram_bucket(*p50), 20}};
        }
        record.evaluation_seconds = seconds;
        return record;
    };
    // The variation is the sample standard deviation over the mean. For 100 and 200 that is the
    // square root of 5000, about 70.7, divided by 150: sqrt(2) / 3, or 0.471. Evaluation times of
    // 1 and 2 have the same ratio.
    const struct {
        const char* what;
        std::vector<RunRecord> runs;
        double variation;
    } cases[] = {
        {"equal p50s, averages 100 and 200", {run(100, 40, {}), run(200, 40, {})}, 0},
        {"averages 100 and 200", {run(100, {}, {}), run(200, {}, {})}, std::sqrt(2.0) / 3},
        {"evaluation times 1 and 2", {run(0, {}, 1.0), run(0, {}, 2.0)}, std::sqrt(2.0) / 3},
    };
    for (const auto& c : cases) {
        const std::optional<double> variation = aggregate_runs(c.runs, 10, 2'000'000'000).run_variation;
        ASSERT_TRUE(variation.has_value()) << c.what;
        EXPECT_NEAR(*variation, c.variation, 1e-12) << c.what;
    }
}

// What --explain could find of two worst operations, of the ten asked for that its short runs could
// give: one preempted by a SCHED_FIFO hog and ticked, one left unexplained.
ProgramExplanation sample_explanation()
{
    ProgramExplanation explanation;
    explanation.worst_asked = 10;
    explanation.events = TraceEventSet::full;
    explanation.lost_events = 12;
    explanation.steal_percent = 0.25;
    const ExplainedCause hog{CauseKind::preemption, "stress-ng", 123, 49, "SCHED_FIFO", 9000, 1};
    const ExplainedCause tick{CauseKind::timer_tick, "tick_nohz_handler", 236, -1, std::nullopt, 500, 2};
    explanation.operations = {{1, "2", 12000, 5'000'000, 2, 11970, std::nullopt, {hog, tick}, 2000, 500},
                              {2, "3", 9000, 6'000'000, 3, 8969, "lost events on processor 3", {}, 0, 0}};
    explanation.causes = {{CauseKind::preemption, "stress-ng", 123, 49, "SCHED_FIFO", 1, 9000, 9000.0 / 11970},
                          {CauseKind::timer_tick, "tick_nohz_handler", 236, -1, std::nullopt, 1, 500, 500.0 / 11970}};
    explanation.operations_explained = 1;
    explanation.excess_cycles = 11970;
    explanation.not_seen_cycles = 2470;
    explanation.not_seen_share = 2470.0 / 11970;
    return explanation;
}

// A report with every kind of figure, present and absent.
SuiteReport sample_report()
{
    SuiteReport report;
    report.date = "2026-12-22T04:53:12+00:00";
    report.machine.host_name = "bench-host";
    report.machine.cpu_model = "AMD <EPYC> & \"co\"";
    report.machine.cores = 2;
    report.machine.kernel = "Linux 6.1 x86_64";
    report.machine.cycles_per_second = 2'596'148'000;
    ProgramReport semlock;
    semlock.name = "semlock";
    semlock.operation = "semaphore take+release, 2 threads";
    semlock.placement = Placement::spread;
    semlock.cpus = "2,3";
    semlock.bound_each_thread = true;
    semlock.ops_per_run = 1000;
    semlock.ops_chosen_by = RunLength::min_time;
    semlock.probe = ProbeRun{1000, 40'000};
    RunRecord run;
    run.command = {"/bin/semlock", "-n", "1000", "-v"};
    run.exit_status = 0;
    run.elapsed_seconds = 0.25;
    run.out =
        "2\t: cycles - 18446744073709551615; on semaphore - 4294967296\n3\t: cycles - 8; on semaphore - 4\n2323\n";
    run.results = {{"2", std::numeric_limits<std::uint64_t>::max(), "; on semaphore - ", 4294967296u},
                   {"3", 8, "; on semaphore - ", 4}};
    run.trace = TraceSummary{4, 3, 1};
    run.scheduling = SchedulingState{"SCHED_FIFO", 50};
    run.distribution = DistributionSummary{2000, 20, 30, 40, 600, 9000, 12000};
    run.histogram = {{20, 1}, {30, 999}, {40, 800}, {600, 180}, {8960, 18}, {11968, 2}};
    // A second run with another trace and p50, so that the median and the maximum of its figures
    // differ; the pooled p50 is the second run's 31, the 2000th of the 4000 operations.
    RunRecord second_run = run;
    second_run.trace = TraceSummary{4, 1, 3};
    second_run.distribution->p50 = 31;
    second_run.histogram = {{20, 1}, {30, 998}, {31, 1}, {40, 800}, {600, 180}, {8960, 18}, {11968, 2}};
    run.sequence = 1;
    second_run.sequence = 2;
    run.pid = 4242;
    second_run.pid = 4243;
    semlock.runs = {run, second_run};
    semlock.aggregate = aggregate_runs(semlock.runs, 1000, report.machine.cycles_per_second);
    semlock.explanation = sample_explanation();
    ProgramReport listst;
    listst.name = "listst";
    listst.operation = "list insert or search, 1 thread";
    listst.placement = Placement::free;
    listst.cpus = "1-14";
    listst.ops_per_run = 1000;
    listst.ops_chosen_by = RunLength::workload;
    RunRecord list_run;
    list_run.command = {"/bin/listst", "1000"};
    list_run.exit_status = 0;
    list_run.out = "evaluation time: 1.5 sec.\n";
    list_run.evaluation_seconds = 1.5;
    // Three runs, so that the median of their evaluation times is neither their minimum nor their maximum.
    RunRecord quick_run = list_run;
    quick_run.evaluation_seconds = 0.5;
    RunRecord slow_run = list_run;
    slow_run.evaluation_seconds = 9.0;
    listst.runs = {list_run, quick_run, slow_run};
    listst.aggregate = aggregate_runs(listst.runs, 1000, report.machine.cycles_per_second);
    ProgramReport semnamed;
    semnamed.name = "semnamed";
    semnamed.operation = "named semaphore take+release, 2 threads";
    semnamed.placement = Placement::same;
    semnamed.cpus = "1";
    semnamed.ops_per_run = 1000;
    semnamed.ops_chosen_by = RunLength::ops;
    RunRecord hung;
    hung.command = {"/bin/semnamed"};
    hung.timed_out = true;
    hung.end_signal = 9;
    hung.err = "sem_open /duble\nsemaphore init: Permission denied\n";
    hung.failure = "no answer within the time limit";
    semnamed.runs = {hung};
    report.programs = {semlock, listst, semnamed};
    report.settings = RunSettings{2,
                                  std::nullopt,
                                  0.2,
                                  Placement::same,
                                  {1, 2, 3},
                                  true,
                                  true,
                                  300,
                                  "/bin",
                                  RunOrder::interleaved,
                                  18446744073709551557u,
                                  2,
                                  TraceEventSet::full};
    report.priority = 50;
    report.warnings = {"warning: running under a hypervisor (KVMKVMKVM): the host can delay any operation"};
    report.all_succeeded = false;
    return report;
}

TEST(ReportJson, RoundTripsEveryField)
{
    const SuiteReport report = sample_report();
    const std::string text = report_to_json(report);
    // Comparing whole structures also covers the optional fields, both set and empty. It cannot
    // notice a field renamed in writer and reader alike, which is why literal names are looked up
    // below.
    EXPECT_EQ(report_from_json(text), report);

    // The fields a regression tracker reads.
    const nlohmann::json document = nlohmann::json::parse(text);
    EXPECT_EQ(document["machine"]["cycles_per_second"], 2'596'148'000u);
    EXPECT_EQ(document["programs"][0]["runs"][0]["results"][0]["total"], std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(document["programs"][0]["runs"][0]["command"][3], "-v");
    EXPECT_EQ(document["programs"][0]["aggregate"]["cycles_per_op"]["max"], 4294967296.0);
    // semnamed had no successful run, and its missing figure is written as null rather than as
    // zero, which a reader could take for a very fast program.
    EXPECT_TRUE(document["programs"][2]["aggregate"]["ns_per_op"].is_null());
    EXPECT_EQ(document["all_succeeded"], false);
}

// The keys of an object, sorted.
std::set<std::string> keys_of(const nlohmann::json& object)
{
    // Keys are gathered whatever their values, so a field that is null still counts as written.
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.insert(key);
    }
    return keys;
}

// The machine check and what later layouts added, each set to other than its empty value, come
// back from the file as they were written, under the names docs/rtsuite-run-file.rst documents.
TEST(ReportJson, RoundTripsTheMachineCheckAndTheLaterFields)
{
    SuiteReport report = sample_report();
    MachineCheck check;
    check.hypervisor = true;
    check.hypervisor_name = "xen";
    check.cpus_used = {1, 2};
    check.processors_online = 4;
    check.steal_percent = 1.25;
    check.clocksource_at_start = "tsc";
    check.clocksource_at_end = "hpet";
    check.constant_tsc = true;
    check.nonstop_tsc = false;
    check.frequency_governors = {"powersave", "schedutil"};
    check.load_average_1min_at_start = 3.5;
    check.load_average_1min_at_end = 4.25;
    check.smt_siblings_not_used = {0, 3};
    check.busiest_sibling = 3;
    check.busiest_sibling_busy_percent = 50.5;
    check.preempt_rt = true;
    check.isolated_cpus = {3};
    check.kernel_command_line = "isolcpus=3";
    report.machine.check = check;
    report.machine.counter_step_cycles = 26;
    report.machine.rtsuite_version = "1.2.3";
    report.machine.build_type = "Release";
    report.command_line = {"rtsuite", "run", "--repeat", "2"};
    ProgramReport& semlock = report.programs.front();
    semlock.average_operation = "semaphore take+release and the loop, 2 threads";
    semlock.probe->elapsed_seconds = 0.125;
    semlock.resized_by = ProbeRun{1000, 30'000, 0.5};
    semlock.runs.front().measured_seconds = 0.2;
    report.programs[2].sizing_failure = SizingFailure{"probe run", "exit status 1", "semaphore init: denied\n"};
    EXPECT_EQ(report_from_json(report_to_json(report)), report);

    const nlohmann::json machine_check = nlohmann::json::parse(report_to_json(report))["machine"]["check"];
    EXPECT_EQ(keys_of(machine_check),
              (std::set<std::string>{"hypervisor", "hypervisor_name", "cpus_used", "processors_online", "steal_percent",
                                     "clocksource_at_start", "clocksource_at_end", "constant_tsc", "nonstop_tsc",
                                     "frequency_governors", "load_average_1min_at_start", "load_average_1min_at_end",
                                     "smt_siblings_not_used", "busiest_sibling", "busiest_sibling_busy_percent",
                                     "preempt_rt", "isolated_cpus", "kernel_command_line"}));
}

// The names docs/rtsuite-run-file.rst documents, literally: a field renamed on both sides of the round trip, or
// one added without being documented, fails here.
TEST(ReportJson, WritesExactlyTheDocumentedFields)
{
    const nlohmann::json document = nlohmann::json::parse(report_to_json(sample_report()));
    using Keys = std::set<std::string>;
    EXPECT_EQ(keys_of(document), (Keys{"schema_version", "date", "command_line", "label", "machine", "settings",
                                       "priority", "programs", "warnings", "all_succeeded", "session", "comparison"}));
    EXPECT_EQ(keys_of(document["settings"]),
              (Keys{"repeat", "ops", "min_time_seconds", "placement", "cpus", "trace", "distribution",
                    "time_limit_seconds", "program_directory", "order", "seed", "explain", "explain_events"}));
    EXPECT_EQ(keys_of(document["machine"]),
              (Keys{"host_name", "cpu_model", "cores", "kernel", "architecture", "counter", "cycles_per_second",
                    "counter_step_cycles", "rtsuite_version", "build_type", "check"}));
    const nlohmann::json& program = document["programs"][0];
    EXPECT_EQ(keys_of(program), (Keys{"name", "operation", "average_operation", "placement", "cpus",
                                      "bound_each_thread", "ops_per_run", "ops_chosen_by", "probe", "resized_by",
                                      "sizing_failure", "runs", "aggregate", "side", "explanation"}));
    EXPECT_EQ(keys_of(program["runs"][0]), (Keys{"command",
                                                 "exit_status",
                                                 "end_signal",
                                                 "timed_out",
                                                 "elapsed_seconds",
                                                 "out",
                                                 "err",
                                                 "results",
                                                 "evaluation_seconds",
                                                 "trace",
                                                 "distribution",
                                                 "histogram",
                                                 "histogram_layout",
                                                 "scheduling",
                                                 "failure",
                                                 "sequence",
                                                 "side",
                                                 "pair",
                                                 "pid",
                                                 "measured_seconds"}));
    EXPECT_EQ(keys_of(program["runs"][0]["distribution"]), (Keys{"count", "min", "p50", "p90", "p99", "p99_9", "max"}));
    EXPECT_EQ(program["runs"][0]["histogram"],
              nlohmann::json::parse("[[20, 1], [30, 999], [40, 800], [600, 180], [8960, 18], [11968, 2]]"));
    EXPECT_EQ(program["runs"][0]["histogram_layout"], "log_linear");
    EXPECT_EQ(keys_of(program["runs"][0]["results"][0]), (Keys{"identity", "total", "label", "average"}));
    EXPECT_EQ(keys_of(program["runs"][0]["trace"]), (Keys{"length", "holder_changes", "longest_run"}));
    EXPECT_EQ(keys_of(program["aggregate"]),
              (Keys{"cycles_per_op", "ns_per_op", "evaluation_seconds", "trace_holder_changes", "trace_longest_run",
                    "distribution", "histogram", "histogram_layout", "run_variation"}));
    EXPECT_EQ(program["aggregate"]["histogram"],
              nlohmann::json::parse("[[20, 2], [30, 1997], [31, 1], [40, 1600], [600, 360], [8960, 36], [11968, 4]]"));
    EXPECT_EQ(program["aggregate"]["histogram_layout"], "log_linear");
    EXPECT_EQ(keys_of(program["aggregate"]["cycles_per_op"]), (Keys{"min", "median", "max"}));
    const nlohmann::json& explanation = program["explanation"];
    EXPECT_EQ(keys_of(explanation),
              (Keys{"worst_asked", "events", "lost_events", "steal_percent", "operations", "causes",
                    "operations_explained", "excess_cycles", "not_seen_cycles", "not_seen_share"}));
    EXPECT_EQ(keys_of(explanation["operations"][0]), (Keys{"run", "thread", "cycles", "start", "cpu", "excess_cycles",
                                                           "unexplained", "causes", "own_cycles", "not_seen_cycles"}));
    EXPECT_EQ(keys_of(explanation["operations"][0]["causes"][0]),
              (Keys{"kind", "name", "number", "priority", "policy", "cycles", "occurrences"}));
    EXPECT_EQ(keys_of(explanation["causes"][0]),
              (Keys{"kind", "name", "number", "priority", "policy", "operations", "excess_cycles", "share"}));
    EXPECT_EQ(explanation["causes"][0]["policy"], "SCHED_FIFO");
    EXPECT_EQ(explanation["operations"][1]["unexplained"], "lost events on processor 3");
    EXPECT_TRUE(explanation["operations"][0]["unexplained"].is_null());
    EXPECT_TRUE(document["programs"][1]["explanation"].is_null());
}

// The notes under sample_report's table, the same in the text and the Markdown reports.
const char* const sample_report_notes[] = {
    "cycles: avg is the programs' own, p50 to max pool every operation of every run; ns/op is the p50, else avg",
    "pooled p50, p99 and p99.9: each at most 0.8 % above the exact percentile of every operation of every run",
    "every program ran under SCHED_FIFO at priority 50",
    // Its standard error's lines on one line.
    "semnamed run 1: no answer within the time limit; standard error: sem_open /duble semaphore init: Permission "
    "denied",
    // 9000 and 500 of the explained operation's excess of 11970 cycles; the rest not seen.
    ("semlock: worst 2 operations, 11970 cycles over p50: preempted by stress-ng (pid 123, FIFO 50) 75 %, timer tick "
     "4.2 %, not seen by this kernel 21 % (steal 0.2 %)"),
    "semlock: 1 of 2 left unexplained (lost events on processor 3), 12 events lost",
};

TEST(ReportTable, ShowsFiguresFailuresAndTraces)
{
    const std::string table = report_table(sample_report());
    const std::vector<std::string> lines = split_lines(table);
    ASSERT_EQ(lines.size(), 15u) << table;
    // 2147483650 cycles at 2.596148 GHz are 827180750.1 ns; the pooled p50 31 is 11.9 ns, p99 600 is 231.1 ns.
    EXPECT_EQ(
        lines[0],
        "program   placement  cpus  ops/run         avg  p50  p99  p99.9    max      ns/op  p99 ns  eval s  status");
    EXPECT_EQ(lines[1],
              "semlock   spread     2,3      1000  2147483650   31  600   9000  12000       11.9   231.1       -  ok");
    EXPECT_EQ(lines[2],
              "listst    free       1-14     1000           -    -    -      -      -  1500000.0       -     1.5  ok");
    EXPECT_EQ(lines[3], "semnamed  same       1        1000           -    -    -      -      -          -       -     "
                        "  -  FAILED 1 of 1");
    for (std::size_t i = 0; i < std::size(sample_report_notes); ++i) {
        EXPECT_EQ(lines[4 + i], sample_report_notes[i]);
    }
    EXPECT_EQ(lines[10], "");
    EXPECT_EQ(lines[11], "traced   events  holder changes (median)  longest run of one mark (max)");
    EXPECT_EQ(lines[12], "semlock       4                        2                              3");
    EXPECT_EQ(lines[13], "");
    EXPECT_EQ(lines[14], "warning: running under a hypervisor (KVMKVMKVM): the host can delay any operation");

    // A failed run's trace is not counted, though it comes before the counted ones.
    SuiteReport failed_first = sample_report();
    std::vector<RunRecord>& runs = failed_first.programs[0].runs;
    RunRecord failed = runs[0];
    failed.exit_status = 1;
    failed.failure = "exit status 1";
    failed.trace = TraceSummary{9, 8, 1};
    runs.insert(runs.begin(), failed);
    const std::vector<std::string> failed_first_lines = split_lines(report_table(failed_first));
    const auto trace_header = std::find(failed_first_lines.begin(), failed_first_lines.end(), lines[11]);
    ASSERT_LT(trace_header + 1, failed_first_lines.end()) << report_table(failed_first);
    EXPECT_EQ(*(trace_header + 1), lines[12]);

    // An evaluation time shows four figures, its time per operation one decimal of a nanosecond.
    SuiteReport precise = sample_report();
    ProgramReport& listst = precise.programs[1];
    for (RunRecord& run : listst.runs) {
        run.evaluation_seconds = 0.123456;
    }
    listst.aggregate = aggregate_runs(listst.runs, listst.ops_per_run, precise.machine.cycles_per_second);
    EXPECT_EQ(split_lines(report_table(precise))[2],
              "listst    free       1-14     1000           -    -    -      -      -  123456.0       -  0.1235  ok");
}

// --explain's line names a program's four largest causes and sums the rest as others (a fifth alone
// is named), the part not seen last: of 10000 cycles' excess, causes of 4000, 2000, 1000, 900, 500 and 100, 1500 not seen.
// The timer's interrupt is irq 0, a number like any other.
TEST(ExplanationNotes, NameTheFourLargestCausesAndSumTheRest)
{
    const std::vector<CauseOverOperations> causes = {
        {CauseKind::interrupt, "timer", 0, -1, std::nullopt, 2, 4000, 0.4},
        {CauseKind::timer_tick, "tick_nohz_handler", 236, -1, std::nullopt, 2, 2000, 0.2},
        {CauseKind::ipi, "reschedule", 253, -1, std::nullopt, 1, 1000, 0.1},
        {CauseKind::softirq, "TIMER", 1, -1, std::nullopt, 1, 900, 0.09},
        {CauseKind::migration, "", -1, -1, std::nullopt, 1, 500, 0.05},
        {CauseKind::page_fault, "", -1, -1, std::nullopt, 1, 100, 0.01},
    };
    const std::string named = "semlock: worst 2 operations, 10000 cycles over p50: interrupt timer (irq 0) "
                              "40 %, timer tick 20 %, IPI reschedule 10 %, softirq TIMER 9.0 %, ";
    const struct {
        size_t causes;
        std::string line;
    } cases[] = {
        {1, "semlock: worst 2 operations, 10000 cycles over p50: interrupt timer (irq 0) 40 %, not seen by "
            "this kernel 15 % (steal 0.2 %)"},
        {4, named + "not seen by this kernel 15 % (steal 0.2 %)"},
        {5, named + "migration 5.0 %, not seen by this kernel 15 % (steal 0.2 %)"},
        {6, named + "2 other causes 6.0 %, not seen by this kernel 15 % (steal 0.2 %)"},
    };
    for (const auto& c : cases) {
        ProgramReport program;
        program.name = "semlock";
        program.explanation = sample_explanation();
        ProgramExplanation& explanation = *program.explanation;
        explanation.operations[1].unexplained.reset();
        explanation.operations_explained = 2;
        explanation.lost_events = 0;
        explanation.causes.assign(causes.begin(), causes.begin() + static_cast<std::ptrdiff_t>(c.causes));
        explanation.excess_cycles = 10000;
        explanation.not_seen_share = 0.15;
        EXPECT_EQ(explanation_notes(program), std::vector<std::string>{c.line}) << c.causes << " causes";
    }
}

// One bar per program with figures, and one percentile line per program with a distribution,
// through its pooled min, p50, p90, p99, p99.9 and max (2000 operations put the max at 99.95 %).
TEST(ReportSvg, IsWellFormedWithABarPerProgramAndAPercentileLinePerDistribution)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("rtsuite-chart-" + std::to_string(getpid()) + ".svg");
    {
        std::ofstream file(path);
        file << report_svg(sample_report());
    }
    const auto xpath = [&](const std::string& query) {
        return run_program({"/usr/bin/xmllint", "--xpath", query, path});
    };
    const ProgramRun bars = xpath("count(//*[local-name()='rect'][@class='bar'])");
    const ProgramRun lines = xpath("count(//*[local-name()='polyline'][@class='percentile'])");
    const ProgramRun points = xpath("string(//*[local-name()='polyline'][@class='percentile']/@points)");
    const ProgramRun titles = xpath("string(//*[local-name()='text'][not(@class='header')][1])");
    // The bars show the table's ns/op, named: semlock's pooled p50 (not its average of 827 ms), listst's
    // evaluation time per operation.
    const ProgramRun values = xpath("concat(//*[local-name()='text'][.='11.9 ns p50'], '|', "
                                    "//*[local-name()='text'][.='1.50 ms eval'])");
    std::filesystem::remove(path);
    EXPECT_EQ(bars.exit_status, 0) << bars.err;
    EXPECT_EQ(bars.out, "2\n");
    EXPECT_EQ(lines.out, "1\n");
    std::istringstream listed(points.out);
    std::vector<std::string> point_list{std::istream_iterator<std::string>(listed),
                                        std::istream_iterator<std::string>()};
    EXPECT_EQ(point_list.size(), 6u) << points.out;
    // From the minimum on, each percentile lies above the one before (y grows downwards), as its cycles do.
    for (std::size_t i = 1; i < point_list.size(); ++i) {
        const auto y = [](const std::string& point) { return std::stod(point.substr(point.find(',') + 1)); };
        EXPECT_LT(y(point_list[i]), y(point_list[i - 1])) << points.out;
    }
    EXPECT_NE(titles.out.find("the table's ns/op"), std::string::npos) << titles.out;
    EXPECT_EQ(values.out, "11.9 ns p50|1.50 ms eval\n");
}

// The bar chart's axis is of whole decades, each named in the largest unit it reaches: listst's
// evaluation times of 0.5, 1.5 and 9 s per run over 1, 1000 and a million operations.
TEST(ReportSvg, TheAxisNamesEachDecadeInItsUnit)
{
    const struct {
        int ops;
        std::vector<std::string> labels;
    } cases[] = {
        {1, {"100 ms", "1 s", "10 s"}},
        {1000, {"100 µs", "1 ms", "10 ms"}},
        {1'000'000, {"100 ns", "1 µs", "10 µs"}},
    };
    for (const auto& c : cases) {
        SuiteReport report = sample_report();
        ProgramReport& listst = report.programs[1];
        listst.ops_per_run = c.ops;
        listst.aggregate = aggregate_runs(listst.runs, c.ops, report.machine.cycles_per_second);
        report.programs = {listst};
        const std::string svg = report_svg(report);
        // The bar chart's labels under its axis are centred; so are the percentile plot's, which are percentages.
        const std::regex centred_label("text-anchor=\"middle\">([^<%]*)</text>");
        std::vector<std::string> labels;
        for (auto match = std::sregex_iterator(svg.begin(), svg.end(), centred_label); match != std::sregex_iterator();
             ++match) {
            labels.push_back((*match)[1]);
        }
        EXPECT_EQ(labels, c.labels) << c.ops << " operations";
    }
}

// --explain's worst operations sit on their program's percentile line, the longest at its maximum,
// hollow where left unexplained; each cause shown has a bar of its share, the part not seen last.
TEST(ReportSvg, MarksTheWorstOperationsAndDrawsABarPerCause)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("rtsuite-explained-chart-" + std::to_string(getpid()) + ".svg");
    // Writes the chart, asks one question and removes the file again. That costs a process per
    // query but lets a changed report be passed to the same helper further down.
    const auto xpath = [&](const SuiteReport& report, const std::string& query) {
        {
            std::ofstream file(path);
            file << report_svg(report);
        }
        const ProgramRun run = run_program({"/usr/bin/xmllint", "--xpath", query, path});
        std::filesystem::remove(path);
        EXPECT_EQ(run.exit_status, 0) << query << ": " << run.err;
        return run.out;
    };
    const SuiteReport report = sample_report();
    EXPECT_EQ(xpath(report, "count(//*[local-name()='circle'][@class='worst'])"), "2\n");
    EXPECT_EQ(xpath(report, "count(//*[local-name()='circle'][@class='worst'][@fill='white'])"), "1\n");
    // The trailing step selects the circle's child element, whose text describes the operation;
    // the hollow circle is the one without an explanation.
    EXPECT_EQ(xpath(report, "string(//*[local-name()='circle'][@class='worst'][@fill='white']/*)"),
              "semlock run 2, thread 3: 9000 cycles, left unexplained: lost events on processor 3\n");
    std::istringstream listed(xpath(report, "string(//*[local-name()='polyline'][@class='percentile']/@points)"));
    std::vector<std::string> points{std::istream_iterator<std::string>(listed), std::istream_iterator<std::string>()};
    ASSERT_FALSE(points.empty());
    // Joins the first circle's centre in the same x,y form as the polyline's points, so the two
    // can be compared as text. It holds only if both are printed with the same number of decimals.
    const std::string longest = xpath(report, "concat(//*[local-name()='circle'][@class='worst'][1]/@cx, ',', "
                                              "//*[local-name()='circle'][@class='worst'][1]/@cy)");
    // The line ends at the maximum, 12000 cycles, which is also the length of the first worst
    // operation, so the two places must be identical.
    EXPECT_EQ(longest, points.back() + "\n");

    // 9000, 500 and 2470 of the 11970 cycles' excess, on bars of 400 for the whole.
    std::istringstream widths(xpath(report, "concat(//*[local-name()='rect'][@class='cause'][1]/@width, ' ', "
                                            "//*[local-name()='rect'][@class='cause'][2]/@width, ' ', "
                                            "//*[local-name()='rect'][@class='cause'][3]/@width, ' ', "
                                            "count(//*[local-name()='rect'][@class='cause']))"));
    double preempted = 0, ticked = 0, not_seen = 0;
    int bars = 0;
    // A width that cannot be read stops the extraction and leaves bars at 0, so the count is
    // checked first and gives the clearer failure.
    widths >> preempted >> ticked >> not_seen >> bars;
    EXPECT_EQ(bars, 3);
    // 9000 of 11970 cycles make a bar 300.75 wide, 500 make 16.71 and 2470 make 82.54, together
    // the full 400. The tolerance of 0.01 allows for coordinates rounded to two decimals.
    EXPECT_NEAR(preempted, 400 * 9000.0 / 11970, 0.01);
    EXPECT_NEAR(ticked, 400 * 500.0 / 11970, 0.01);
    EXPECT_NEAR(not_seen, 400 * 2470.0 / 11970, 0.01);
    // Takes the second element after the label. 2470 / 11970 is 20.6 %, shown as 21 %, and the
    // steal of 0.25 % is shown with one decimal.
    EXPECT_EQ(xpath(report, "string(//*[local-name()='text'][.='not seen by this kernel']/following-sibling::*[2])"),
              "21 % (steal 0.2 %)\n");

    // A copy that differs only in lacking the explanation: neither circles nor cause bars may be
    // left, so a chart made without one carries no empty marks.
    SuiteReport unexplained = report;
    unexplained.programs[0].explanation.reset();
    EXPECT_EQ(xpath(unexplained, "count(//*[local-name()='circle'] | //*[local-name()='rect'][@class='cause'])"),
              "0\n");
}

// A cycle program of one run: two result lines of that average and, with a p50, a distribution
// of 100 operations all of that many cycles.
ProgramReport one_run_program(const std::string& name, std::uint64_t average, std::optional<std::uint64_t> p50)
{
    ProgramReport program;
    program.name = name;
    program.operation = "one " + name + " operation";
    program.ops_per_run = 50;
    RunRecord run;
    run.results = {{"2", 50 * average, "; on sched - ", average}, {"3", 50 * average, "; on sched - ", average}};
    if (p50) {
        run.distribution = DistributionSummary{100, *p50, *p50, *p50, *p50, *p50, *p50};
        run.histogram = {{histogram_bucket(*p50), 100}};
    }
    program.runs = {run};
    program.aggregate = aggregate_runs(program.runs, 50, 2'500'000'000);
    return program;
}

// Under the table and the chart: where a program's average is of another operation than its
// distribution, what each figure is of (the chart's avg in nanoseconds, 3000 cycles at 2.5 GHz);
// where its pooled p50 lies within ten counter steps, that it does. None for the others.
TEST(FigureNotes, NameEachFiguresOperationAndTheP50sAtTheCountersResolution)
{
    const std::string halved = "half of one thread's yield (its span ÷ yields ÷ 2)";
    const struct {
        const char* name;
        ProgramReport program;
        std::optional<std::uint64_t> counter_step;
        std::vector<std::string> table_notes;
        std::vector<std::string> chart_notes;
    } cases[] = {
        {"yieldtime's halved average",
         [&] {
             // Its threads' averages of 2000 and 4000 cycles: the note gives their median.
             ProgramReport program = one_run_program("yieldtime", 3000, 6000);
             program.runs[0].results[0].average = 2000;
             program.runs[0].results[1].average = 4000;
             program.aggregate = aggregate_runs(program.runs, 50, 2'500'000'000);
             program.average_operation = halved;
             return program;
         }(),
         26,
         {"yieldtime: avg is " + halved + "; p50 to max and ns/op are one yieldtime operation"},
         {"yieldtime: the bar (p50) and the percentile line are one yieldtime operation; its avg, 1.2 µs, is " +
          halved}},
        {"the halved average without a distribution",
         [&] {
             ProgramReport program = one_run_program("yieldtime", 3000, std::nullopt);
             program.average_operation = halved;
             return program;
         }(),
         26,
         {"yieldtime: avg and ns/op are " + halved},
         {"yieldtime: the bar (avg) is " + halved}},
        {"a p50 at the counter's step",
         one_run_program("semlock", 30, 26),
         26,
         {"semlock: p50 within 10 counter steps (1.0), each 26 cycles: it moves by whole steps, so ab and compare "
          "judge it on its trimmed average, the mean of its fastest 90 %"},
         {"semlock: p50 within 10 counter steps (1.0), each 26 cycles: it moves by whole steps, so ab and compare "
          "judge it on its trimmed average, the mean of its fastest 90 %"}},
        {"a side of an A/B session's file",
         [] {
             ProgramReport program = one_run_program("semlock", 30, 52);
             program.side = Side::base;
             return program;
         }(),
         26,
         {"semlock (base): p50 within 10 counter steps (2.0), each 26 cycles: it moves by whole steps, so ab and "
          "compare judge it on its trimmed average, the mean of its fastest 90 %"},
         {"semlock (base): p50 within 10 counter steps (2.0), each 26 cycles: it moves by whole steps, so ab and "
          "compare judge it on its trimmed average, the mean of its fastest 90 %"}},
        {"a p50 without a step recorded", one_run_program("semlock", 30, 26), std::nullopt, {}, {}},
        {"a p50 well above the step", one_run_program("semring", 24000, 24000), 26, {}, {}},
    };
    for (const auto& c : cases) {
        SuiteReport report;
        report.machine.cycles_per_second = 2'500'000'000;
        report.machine.counter_step_cycles = c.counter_step;
        report.programs = {c.program};
        std::vector<std::string> lines = split_lines(report_table(report));
        // The header, the row, the figures' note, the pooled percentiles' bound where there are
        // distributions, then these.
        std::erase_if(lines, [](const std::string& line) { return line.starts_with("pooled p50"); });
        ASSERT_EQ(lines.size(), 3 + c.table_notes.size()) << c.name << ": " << report_table(report);
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), c.table_notes) << c.name;
        std::vector<std::string> chart_notes;
        const std::string svg = report_svg(report);
        const std::regex note(R"(<text class="note" [^>]*>([^<]*)</text>)");
        for (auto found = std::sregex_iterator(svg.begin(), svg.end(), note); found != std::sregex_iterator();
             ++found) {
            chart_notes.push_back((*found)[1]);
        }
        EXPECT_EQ(chart_notes, c.chart_notes) << c.name;
    }
}

// The same report in Markdown: the tables as Markdown tables, the lines under them as lists.
TEST(ReportMarkdown, WritesTheTablesAndTheirNotes)
{
    std::vector<std::string> lines = split_lines(report_markdown(sample_report()));
    // The header's three lines and a blank one, checked with the other formats' headers.
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[3], "");
    lines.erase(lines.begin(), lines.begin() + 4);
    EXPECT_EQ(
        lines[0],
        "| program | placement | cpus | ops/run | avg | p50 | p99 | p99.9 | max | ns/op | p99 ns | eval s | status |");
    EXPECT_EQ(lines[1], "| --- | --- | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | --- |");
    EXPECT_EQ(lines[2],
              "| semlock | spread | 2,3 | 1000 | 2147483650 | 31 | 600 | 9000 | 12000 | 11.9 | 231.1 | - | ok |");
    EXPECT_EQ(lines[5], "");
    for (std::size_t i = 0; i < std::size(sample_report_notes); ++i) {
        EXPECT_EQ(lines[6 + i], std::string("- ") + sample_report_notes[i]);
    }
    EXPECT_EQ(lines[12], "");
    EXPECT_EQ(lines[13], "| traced | events | holder changes (median) | longest run of one mark (max) |");
    EXPECT_EQ(lines[15], "| semlock | 4 | 2 | 3 |");
    EXPECT_EQ(lines[16], "");
    EXPECT_EQ(lines[17], "- warning: running under a hypervisor (KVMKVMKVM): the host can delay any operation");
}

// Every written report says where, when, by which build and by which command it was measured; a
// file from before the command line was recorded says so.
TEST(ReportHeader, EveryReportBeginsWithTheMachineTheDateTheBuildAndTheCommandLine)
{
    SuiteReport recorded = sample_report();
    recorded.machine.rtsuite_version = "1.2.3";
    recorded.machine.build_type = "Release";
    recorded.machine.check = MachineCheck{};
    recorded.machine.check->hypervisor = true;
    recorded.machine.check->hypervisor_name = "KVMKVMKVM";
    recorded.machine.architecture = "x86_64";
    recorded.machine.counter = CounterSource::x86_tsc;
    recorded.command_line = {"/usr/bin/rtsuite", "run",   "--base", "--bin /tmp/a b", "it's", "", "-n=5",
                             "a%+,:@_z",         "$HOME", "*"};
    // A real-time machine on bare metal whose file lacks the host, the date and the build type.
    SuiteReport real_time = recorded;
    real_time.machine.host_name = "";
    real_time.date = "";
    real_time.machine.build_type = "";
    real_time.machine.check = MachineCheck{};
    real_time.machine.check->preempt_rt = true;
    real_time.command_line = {"rtsuite", "run"};
    SuiteReport unnamed_hypervisor = recorded;
    unnamed_hypervisor.machine.check->hypervisor_name = "";
    const std::string machine_line =
        "bench-host: AMD <EPYC> & \"co\" (2 processors), Linux 6.1 x86_64, x86_64 build, counter x86-tsc (cycles), "
        "without PREEMPT_RT, under a hypervisor (KVMKVMKVM)";
    // A board whose user space reads no counter: the programs' figures are nanoseconds.
    SuiteReport board = recorded;
    board.machine.cpu_model = "ARMv7 Processor rev 5 (v7l)";
    board.machine.kernel = "Linux 6.1 armv7l";
    board.machine.architecture = "arm";
    board.machine.counter = CounterSource::monotonic_raw_clock;
    const struct {
        const char* what;
        SuiteReport report;
        std::vector<std::string> header;
    } cases[] = {
        {"recorded",
         recorded,
         {machine_line, "2026-12-22T04:53:12+00:00, rtsuite 1.2.3 (Release)",
          "command line: /usr/bin/rtsuite run --base '--bin /tmp/a b' 'it'\\''s' '' -n=5 a%+,:@_z '$HOME' '*'"}},
        {"board without a readable counter",
         board,
         {"bench-host: ARMv7 Processor rev 5 (v7l) (2 processors), Linux 6.1 armv7l, arm build, counter "
          "clock-monotonic-raw (ns), without PREEMPT_RT, under a hypervisor (KVMKVMKVM)",
          "2026-12-22T04:53:12+00:00, rtsuite 1.2.3 (Release)",
          "command line: /usr/bin/rtsuite run --base '--bin /tmp/a b' 'it'\\''s' '' -n=5 a%+,:@_z '$HOME' '*'"}},
        {"real-time, bare metal, without host, date or build type",
         real_time,
         {"host not recorded: AMD <EPYC> & \"co\" (2 processors), Linux 6.1 x86_64, x86_64 build, counter "
          "x86-tsc (cycles), PREEMPT_RT, no hypervisor",
          "date not recorded, rtsuite 1.2.3", "command line: rtsuite run"}},
        {"a hypervisor without a name",
         unnamed_hypervisor,
         {"bench-host: AMD <EPYC> & \"co\" (2 processors), Linux 6.1 x86_64, x86_64 build, counter x86-tsc "
          "(cycles), without PREEMPT_RT, under a hypervisor",
          "2026-12-22T04:53:12+00:00, rtsuite 1.2.3 (Release)",
          "command line: /usr/bin/rtsuite run --base '--bin /tmp/a b' 'it'\\''s' '' -n=5 a%+,:@_z '$HOME' '*'"}},
        {"older file",
         sample_report(),
         {"bench-host: AMD <EPYC> & \"co\" (2 processors), Linux 6.1 x86_64, counter not recorded, machine check "
          "not recorded",
          "2026-12-22T04:53:12+00:00, rtsuite not recorded", "command line: not recorded"}},
    };
    for (const auto& [what, report, header] : cases) {
        const std::vector<std::string> markdown = split_lines(report_markdown(report));
        ASSERT_GT(markdown.size(), header.size()) << what;
        for (size_t line = 0; line < header.size(); ++line) {
            EXPECT_EQ(markdown[line], "- " + header[line]) << what;
        }
        EXPECT_EQ(markdown[header.size()], "") << what;
        const std::string svg = report_svg(report);
        std::vector<std::string> svg_header;
        const std::regex header_text("<text class=\"header\"[^>]*>([^<]*)</text>");
        for (auto match = std::sregex_iterator(svg.begin(), svg.end(), header_text); match != std::sregex_iterator();
             ++match) {
            std::string text = (*match)[1];
            for (const auto& [escaped, plain] :
                 {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}}) {
                for (size_t at = text.find(escaped); at != std::string::npos; at = text.find(escaped, at + 1)) {
                    text.replace(at, std::string(escaped).size(), plain);
                }
            }
            svg_header.push_back(text);
        }
        EXPECT_EQ(svg_header, header) << what;
    }
    const nlohmann::json context = nlohmann::json::parse(report_to_gbench_json(recorded))["context"];
    EXPECT_EQ(context["rtsuite_version"], "1.2.3");
    EXPECT_EQ(context["cpu_model"], "AMD <EPYC> & \"co\"");
    EXPECT_EQ(context["kernel"], "Linux 6.1 x86_64");
    EXPECT_EQ(context["architecture"], "x86_64");
    EXPECT_EQ(context["counter"], "x86-tsc");
    EXPECT_EQ(context["preempt_rt"], false);
    EXPECT_EQ(context["hypervisor"], "KVMKVMKVM");
    EXPECT_EQ(context["command_line"],
              "/usr/bin/rtsuite run --base '--bin /tmp/a b' 'it'\\''s' '' -n=5 a%+,:@_z '$HOME' '*'");
    const nlohmann::json real_time_context = nlohmann::json::parse(report_to_gbench_json(real_time))["context"];
    EXPECT_EQ(real_time_context["preempt_rt"], true);
    EXPECT_TRUE(real_time_context["hypervisor"].is_null());
    // Under a hypervisor that gives no name: an empty name, which is not the null of none.
    EXPECT_EQ(nlohmann::json::parse(report_to_gbench_json(unnamed_hypervisor))["context"]["hypervisor"], "");
    EXPECT_TRUE(nlohmann::json::parse(report_to_gbench_json(sample_report()))["context"]["command_line"].is_null());
    EXPECT_TRUE(nlohmann::json::parse(report_to_gbench_json(sample_report()))["context"]["counter"].is_null());
    SuiteReport bare_metal = sample_report();
    bare_metal.machine.check = MachineCheck{};
    EXPECT_TRUE(nlohmann::json::parse(report_to_gbench_json(bare_metal))["context"]["hypervisor"].is_null());
}

// A session of listst, which gives only its evaluation time: each side's ns/op is the median time
// ab judged over the operations of a run, whiskered over the side's runs.
TEST(ReportSession, AnEvaluationTimeSideShowsItsMedianPerOperation)
{
    SuiteReport report = sample_report();
    report.settings.reset();
    report.priority.reset();
    report.warnings.clear();
    report.session = SessionSettings{};
    const auto listst = std::find_if(report.programs.begin(), report.programs.end(),
                                     [](const ProgramReport& program) { return program.name == "listst"; });
    ASSERT_NE(listst, report.programs.end());
    const ProgramReport list_program = *listst;
    report.programs.clear();
    for (const auto& [side, seconds] : {std::pair{Side::base, std::vector<double>{2.0, 1.0, 3.0}},
                                        std::pair{Side::new_side, std::vector<double>{4.0, 6.0, 5.0}}}) {
        ProgramReport record = list_program;
        record.side = side;
        record.runs.clear();
        for (size_t pair = 0; pair < seconds.size(); ++pair) {
            RunRecord run = list_program.runs.front();
            run.side = side;
            run.pair = static_cast<int>(pair) + 1;
            run.evaluation_seconds = seconds[pair];
            record.runs.push_back(run);
        }
        record.aggregate = aggregate_runs(record.runs, record.ops_per_run, report.machine.cycles_per_second);
        report.programs.push_back(record);
    }
    report.comparison = judge_session(report);
    ASSERT_EQ(report.comparison.size(), 1u);
    ASSERT_EQ(report.comparison[0].figure, FigureKind::evaluation_seconds);
    // listst's 1000 operations a run: 2 s a run is 2e6 ns an operation.
    const struct {
        double ns, low_ns, high_ns;
    } expected[] = {{2e6, 1e6, 3e6}, {5e6, 4e6, 6e6}};
    for (size_t side = 0; side < 2; ++side) {
        const std::optional<OperationFigure> figure = operation_figure(report, report.programs[side]);
        ASSERT_TRUE(figure.has_value()) << side;
        EXPECT_STREQ(figure->name, "median");
        EXPECT_DOUBLE_EQ(figure->ns, expected[side].ns) << side;
        EXPECT_DOUBLE_EQ(figure->low_ns, expected[side].low_ns) << side;
        EXPECT_DOUBLE_EQ(figure->high_ns, expected[side].high_ns) << side;
    }
}

// semlock's notes as its explanation changes: events lost are told even where every operation was
// explained, nothing follows the causes where nothing was lost or left unexplained, and the reasons
// of operations left unexplained are listed each once.
// Each kind of cause by its label; a preempting task by its policy and, where it is FIFO or RR
// within the kernel's real-time range, the priority a user gives it.
TEST(ExplanationNotes, LabelEachKindOfCause)
{
    const struct {
        CauseOverOperations cause;
        const char* label;
    } cases[] = {
        {{CauseKind::preemption, "stress-ng", 123, 49, "SCHED_FIFO"}, "preempted by stress-ng (pid 123, FIFO 50)"},
        {{CauseKind::preemption, "ktimers/3", 31, 0, "SCHED_RR"}, "preempted by ktimers/3 (pid 31, RR 99)"},
        {{CauseKind::preemption, "rtlow", 77, 99, "SCHED_FIFO"}, "preempted by rtlow (pid 77, FIFO 0)"},
        {{CauseKind::preemption, "odd", 78, 100, "SCHED_FIFO"}, "preempted by odd (pid 78, FIFO)"},
        {{CauseKind::preemption, "odd", 79, -1, "SCHED_RR"}, "preempted by odd (pid 79, RR)"},
        {{CauseKind::preemption, "make", 4040, 120, "SCHED_OTHER"}, "preempted by make (pid 4040, OTHER)"},
        {{CauseKind::preemption, "make", 4041, 20, "batch"}, "preempted by make (pid 4041, batch)"},
        {{CauseKind::preemption, "kworker/3:1", 88, 120, std::nullopt}, "preempted by kworker/3:1 (pid 88, prio 120)"},
        {{CauseKind::interrupt, "timer", 0, -1, std::nullopt}, "interrupt timer (irq 0)"},
        {{CauseKind::interrupt, "eth0-rx", 42, -1, std::nullopt}, "interrupt eth0-rx (irq 42)"},
        {{CauseKind::interrupt, "unknown", -1, -1, std::nullopt}, "interrupt unknown"},
        {{CauseKind::timer_tick, "tick_nohz_handler", 236, -1, std::nullopt}, "timer tick"},
        {{CauseKind::ipi, "reschedule", 253, -1, std::nullopt}, "IPI reschedule"},
        {{CauseKind::softirq, "NET_RX", 3, -1, std::nullopt}, "softirq NET_RX"},
        {{CauseKind::wakeup, "", -1, -1, std::nullopt}, "wake-up of an idle processor"},
        {{CauseKind::migration, "", -1, -1, std::nullopt}, "migration"},
        {{CauseKind::page_fault, "", -1, -1, std::nullopt}, "page faults"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cause_label(c.cause), c.label) << name_of(c.cause.kind) << " " << c.cause.name;
    }
}

TEST(ExplanationNotes, TellTheEventsLostAndTheOperationsLeftUnexplained)
{
    const std::string causes = sample_report_notes[4];
    const struct {
        const char* what;
        void (*change)(ProgramExplanation&);
        std::vector<std::string> lines;
    } cases[] = {
        {"events lost, every operation explained",
         [](ProgramExplanation& explanation) {
             explanation.operations[1].unexplained.reset();
             explanation.operations_explained = 2;
         },
         {causes, "semlock: 0 of 2 left unexplained, 12 events lost"}},
        {"nothing lost, every operation explained",
         [](ProgramExplanation& explanation) {
             explanation.operations[1].unexplained.reset();
             explanation.operations_explained = 2;
             explanation.lost_events = 0;
         },
         {causes}},
        {"nothing lost, one left unexplained",
         [](ProgramExplanation& explanation) { explanation.lost_events = 0; },
         {causes, "semlock: 1 of 2 left unexplained (lost events on processor 3), 0 events lost"}},
        {"none explained",
         [](ProgramExplanation& explanation) {
             explanation.operations[0].unexplained = "the trace ends before its end";
             explanation.operations_explained = 0;
         },
         {"semlock: worst 2 operations, none explained",
          "semlock: 2 of 2 left unexplained (lost events on processor 3; the trace ends before its end), 12 events "
          "lost"}},
        {"none explained, both for one reason",
         [](ProgramExplanation& explanation) {
             explanation.operations[0].unexplained = "lost events on processor 3";
             explanation.operations_explained = 0;
         },
         {"semlock: worst 2 operations, none explained",
          "semlock: 2 of 2 left unexplained (lost events on processor 3 ×2), 12 events lost"}},
    };
    for (const auto& c : cases) {
        ProgramReport semlock = sample_report().programs[0];
        c.change(*semlock.explanation);
        EXPECT_EQ(explanation_notes(semlock), c.lines) << c.what;
    }
}

// Google Benchmark's layout: its context, then one iteration entry per counted run, in nanoseconds
// per operation (the p50 where there is one), with the cycle figures as extra counters.
TEST(ReportGbenchJson, WritesOneIterationPerCountedRun)
{
    const nlohmann::json document = nlohmann::json::parse(report_to_gbench_json(sample_report()));
    const nlohmann::json& context = document["context"];
    EXPECT_EQ(context["date"], "2026-12-22T04:53:12+00:00");
    EXPECT_EQ(context["host_name"], "bench-host");
    EXPECT_EQ(context["num_cpus"], 2);
    EXPECT_EQ(context["mhz_per_cpu"], 2596);
    // The rate rounds to the nearest megahertz.
    SuiteReport faster_clock = sample_report();
    faster_clock.machine.cycles_per_second = 2'999'600'000;
    EXPECT_EQ(nlohmann::json::parse(report_to_gbench_json(faster_clock))["context"]["mhz_per_cpu"], 3000);
    EXPECT_EQ(context["caches"], nlohmann::json::array());
    EXPECT_EQ(context["executable"], "rtsuite");
    EXPECT_EQ(context["cpu_scaling_enabled"], false);
    EXPECT_EQ(context["library_build_type"], "release");
    // Google Benchmark tells only debug from release builds.
    for (const auto& [build_type, library_build_type] :
         {std::pair{"Debug", "debug"}, std::pair{"RelWithDebInfo", "release"}}) {
        SuiteReport report = sample_report();
        report.machine.build_type = build_type;
        EXPECT_EQ(nlohmann::json::parse(report_to_gbench_json(report))["context"]["library_build_type"],
                  library_build_type)
            << build_type;
    }
    EXPECT_EQ(context["json_schema_version"], 1);
    // semlock's two runs and listst's three; semnamed's one run failed.
    const nlohmann::json& benchmarks = document["benchmarks"];
    ASSERT_EQ(benchmarks.size(), 5u);
    // Each entry names its family's repetitions and its own place among them.
    std::vector<std::tuple<std::string, int, int>> repetitions;
    for (const nlohmann::json& entry : benchmarks) {
        repetitions.emplace_back(entry["name"], entry["repetitions"], entry["repetition_index"]);
    }
    EXPECT_EQ(repetitions,
              (std::vector<std::tuple<std::string, int, int>>{
                  {"semlock", 2, 0}, {"semlock", 2, 1}, {"listst", 3, 0}, {"listst", 3, 1}, {"listst", 3, 2}}));
    const nlohmann::json& second = benchmarks[1];
    EXPECT_EQ(second["name"], "semlock");
    EXPECT_EQ(second["run_name"], "semlock");
    EXPECT_EQ(second["run_type"], "iteration");
    EXPECT_EQ(second["repetitions"], 2);
    EXPECT_EQ(second["repetition_index"], 1);
    EXPECT_EQ(second["threads"], 2);
    EXPECT_EQ(second["iterations"], 1000);
    EXPECT_EQ(second["time_unit"], "ns");
    EXPECT_EQ(second.value("label", ""), "spread on 2,3");
    EXPECT_DOUBLE_EQ(second["real_time"].get<double>(), 31 * 1e9 / 2'596'148'000);
    EXPECT_EQ(second["real_time"], second["cpu_time"]);
    EXPECT_EQ(second["p50_cycles"], 31);
    EXPECT_EQ(second["p99_9_cycles"], 9000);
    EXPECT_EQ(second["max_cycles"], 12000);
    const nlohmann::json& listst = benchmarks[2];
    EXPECT_EQ(listst["name"], "listst");
    EXPECT_DOUBLE_EQ(listst["real_time"].get<double>(), 1.5e9 / 1000);
    EXPECT_EQ(listst["evaluation_seconds"], 1.5);
    EXPECT_EQ(listst["threads"], 1);
    EXPECT_EQ(listst.value("label", ""), "free on 1-14");
    EXPECT_FALSE(listst.contains("p50_cycles"));
    EXPECT_FALSE(listst.contains("average_cycles"));
    EXPECT_EQ(second["min_cycles"], 20);
    EXPECT_EQ(second["p90_cycles"], 40);
    EXPECT_EQ(second["p99_cycles"], 600);
    EXPECT_DOUBLE_EQ(second["average_cycles"].get<double>(), (4294967296.0 + 4) / 2);
    EXPECT_FALSE(second.contains("count_cycles"));
    EXPECT_FALSE(second.contains("evaluation_seconds"));

    // A run of result lines alone, with an empty distribution and no placement: its figure is the
    // threads' mean average, and it has no label and no percentiles.
    SuiteReport averages_only = sample_report();
    ProgramReport& semlock = averages_only.programs.front();
    semlock.placement = std::nullopt;
    semlock.runs.resize(1);
    semlock.runs[0].results = {{"2", 10000, "; on semaphore - ", 100}, {"3", 30000, "; on semaphore - ", 300}};
    semlock.runs[0].distribution = DistributionSummary{};
    const nlohmann::json entry = nlohmann::json::parse(report_to_gbench_json(averages_only))["benchmarks"][0];
    EXPECT_EQ(entry["name"], "semlock");
    EXPECT_FALSE(entry.contains("label"));
    EXPECT_FALSE(entry.contains("p50_cycles"));
    EXPECT_DOUBLE_EQ(entry["average_cycles"].get<double>(), 200);
    EXPECT_DOUBLE_EQ(entry["real_time"].get<double>(), 200 * 1e9 / 2'596'148'000);
}

// An A/B session's report as ab writes it: semlock on both sides, the new one given "--placement
// same", in five pairs whose third failed on the base side; with judged, its verdict as ab judges
// it. Over the four counted pairs the runs' p50s give medians of 52.5 and 36 cycles, which the
// sides' pooled p50s are not, and span 40 to 70 and 30 to 90 cycles (95 with the new run of the
// failed pair).
SuiteReport sample_session_report(bool judged)
{
    SuiteReport report = sample_report();
    report.settings.reset();
    report.priority.reset();
    report.warnings.clear();
    report.session = SessionSettings{};
    report.session->new_side.options = "--placement same";
    const ProgramReport semlock = report.programs.front();
    report.programs.clear();
    for (const auto& [side, p50s] : {std::pair{Side::base, std::vector<std::uint64_t>{40, 44, 99, 61, 70}},
                                     std::pair{Side::new_side, std::vector<std::uint64_t>{30, 33, 95, 39, 90}}}) {
        ProgramReport record = semlock;
        record.side = side;
        record.explanation.reset();
        record.runs.clear();
        for (size_t pair = 0; pair < p50s.size(); ++pair) {
            RunRecord run = semlock.runs.front();
            run.side = side;
            run.pair = static_cast<int>(pair) + 1;
            run.distribution = DistributionSummary{2000, 20, p50s[pair], 500, 600, 9000, 12000};
            run.failure = side == Side::base && pair == 2 ? "exit status 1" : "";
            record.runs.push_back(run);
        }
        record.aggregate = aggregate_runs(record.runs, record.ops_per_run, report.machine.cycles_per_second);
        report.programs.push_back(record);
    }
    if (judged) {
        report.comparison = judge_session(report);
    }
    return report;
}

// Every format names each side of an A/B session's file, with the options it was given. The
// table's ns/op and the chart give a side the median that ab's table shows, to its printed digit,
// whiskered over the side's counted pairs; a file without verdicts draws each side's pooled p50.
TEST(ReportSession, NamesEachSideAndDrawsTheMediansAbShows)
{
    const std::string base = "semlock (base)";
    const std::string candidate = "semlock (new: --placement same)";
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("rtsuite-session-chart-" + std::to_string(getpid()) + ".svg");
    const auto xpath = [&](const std::string& query) {
        const ProgramRun run = run_program({"/usr/bin/xmllint", "--xpath", query, path});
        EXPECT_EQ(run.exit_status, 0) << query << ": " << run.err;
        return run.out;
    };
    const double nanoseconds_per_cycle = 1e9 / 2'596'148'000;
    const struct {
        const char* what;
        bool judged;
        const char* base_ns; // the table's ns/op
        const char* new_ns;
        std::pair<double, double> base_whisker; // in cycles
        std::pair<double, double> new_whisker;
    } cases[] = {
        {"judged", true, "20.2", "13.9", {40, 70}, {30, 90}},
        // Every run's histogram is sample_report's, whose p50 of 31 cycles lies below every counted
        // run's own: a pooled p50 is kept within the runs' p50s, so each side pools to its lowest (40
        // and 30 cycles); the whiskers span every counted run.
        {"without verdicts", false, "15.4", "11.6", {40, 70}, {30, 95}},
    };
    for (const auto& c : cases) {
        const SuiteReport report = sample_session_report(c.judged);
        const std::string table = report_table(report);
        const std::string markdown = report_markdown(report);
        for (const auto& [name, ns, failed] :
             {std::tuple{base, c.base_ns, "FAILED 1 of 5"}, std::tuple{candidate, c.new_ns, "ok"}}) {
            const std::string cells = " +spread +2,3 +1000( +\\S+){5} +" + std::string(ns) + " +\\S+ +- +";
            EXPECT_TRUE(std::regex_search(
                table, std::regex("\n" + std::regex_replace(name, std::regex("[()]"), "\\$&") + cells + failed + "\n")))
                << c.what << ": " << table;
            EXPECT_NE(markdown.find("\n| " + name + " | spread | 2,3 | 1000 |"), std::string::npos)
                << c.what << ": " << markdown;
            EXPECT_NE(markdown.find(" | " + std::string(ns) + " | "), std::string::npos) << c.what << ": " << markdown;
        }
        EXPECT_NE(table.find("\nsemlock (base) run 3: exit status 1\n"), std::string::npos) << c.what << ": " << table;

        std::ofstream(path) << report_svg(report);
        // A bar and a percentile line each.
        EXPECT_EQ(xpath("count(//*[local-name()='text'][.='" + base + "'])"), "2\n") << c.what;
        EXPECT_EQ(xpath("count(//*[local-name()='text'][.='" + candidate + "'])"), "2\n") << c.what;
        std::vector<std::string> figures = {
            xpath("string(//*[local-name()='rect'][@class='bar'][1]/following-sibling::*[local-name()='text'][1])"),
            xpath("string(//*[local-name()='rect'][@class='bar'][2]/following-sibling::*[local-name()='text'][1])")};
        if (c.judged) {
            // The medians' cells of ab's row: semlock, figure (two words), pairs, base median, new median.
            std::istringstream row(split_lines(paired_table(report.comparison, 0.95, TableStyle::terminal))[1]);
            std::vector<std::string> cells{std::istream_iterator<std::string>(row),
                                           std::istream_iterator<std::string>()};
            ASSERT_GE(cells.size(), 6u);
            EXPECT_EQ(cells[4], "52.5");
            EXPECT_EQ(figures, (std::vector<std::string>{"20.2 ns median (" + cells[4] + " p50 cycles)\n",
                                                         "13.9 ns median (" + cells[5] + " p50 cycles)\n"}));
        } else {
            EXPECT_EQ(figures, (std::vector<std::string>{"15.4 ns p50\n", "11.6 ns p50\n"})) << c.what;
        }
        // The bar chart's grid lines of 10 and 100 ns place a figure on its logarithmic axis.
        const double ten = std::stod(xpath("string(//*[local-name()='line'][@class='grid'][1]/@x1)"));
        const double hundred = std::stod(xpath("string(//*[local-name()='line'][@class='grid'][2]/@x1)"));
        const auto x_of = [&](double cycles) {
            return ten + (hundred - ten) * std::log10(cycles * nanoseconds_per_cycle / 10);
        };
        const auto whisker = [&](int bar) {
            const std::string line = "//*[local-name()='line'][@class='whisker'][" + std::to_string(3 * bar + 1) + "]";
            return std::pair{std::stod(xpath("string(" + line + "/@x1)")),
                             std::stod(xpath("string(" + line + "/@x2)"))};
        };
        EXPECT_NEAR(whisker(0).first, x_of(c.base_whisker.first), 0.01) << c.what;
        EXPECT_NEAR(whisker(0).second, x_of(c.base_whisker.second), 0.01) << c.what;
        EXPECT_NEAR(whisker(1).first, x_of(c.new_whisker.first), 0.01) << c.what;
        EXPECT_NEAR(whisker(1).second, x_of(c.new_whisker.second), 0.01) << c.what;
        std::filesystem::remove(path);

        // Google Benchmark's entries: a name per side that compare.py keeps apart, the options in the label.
        std::map<std::pair<std::string, std::string>, int> entries;
        const nlohmann::json document = nlohmann::json::parse(report_to_gbench_json(report));
        for (const nlohmann::json& entry : document["benchmarks"]) {
            ++entries[{entry["name"], entry["label"]}];
        }
        EXPECT_EQ(entries, (std::map<std::pair<std::string, std::string>, int>{
                               {{"semlock/base", "base; spread on 2,3"}, 4},
                               {{"semlock/new", "new: --placement same; spread on 2,3"}, 5}}))
            << c.what;
    }
}

// A program with no counted pair has no median ab judged: each side shows its own pooled figure,
// none where every run of it failed.
TEST(ReportSession, ASideWithoutACountedPairShowsItsPooledFigure)
{
    SuiteReport report = sample_session_report(false);
    ProgramReport& base = report.programs[0];
    for (RunRecord& run : base.runs) {
        run.failure = "exit status 1";
    }
    base.aggregate = aggregate_runs(base.runs, base.ops_per_run, report.machine.cycles_per_second);
    report.comparison = judge_session(report);
    ASSERT_EQ(report.comparison.size(), 1u);
    ASSERT_EQ(report.comparison[0].pairs, 0);
    const std::vector<std::string> lines = split_lines(report_table(report));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(semlock \(base\) +spread +2,3 +1000( +-){8} +FAILED 5 of 5)")))
        << lines[1];
    EXPECT_TRUE(std::regex_match(
        lines[2], std::regex(R"(semlock \(new: --placement same\) +spread +2,3 +1000 .* 11\.6 +\S+ +- +ok)")))
        << lines[2];
}

// Files before version 8 name the average "average cycles" in their verdicts: read back, a side's
// figure is its median over the pairs all the same, whiskered over the runs' averages.
TEST(ReportSession, AVerdictOfAnOlderFileOnTheAverageGivesTheSidesMedian)
{
    SuiteReport report = sample_session_report(true);
    report.comparison[0].figure = FigureKind::average_cycles;
    const std::optional<OperationFigure> current = operation_figure(report, report.programs[0]);
    std::string older_file = report_to_json(report);
    const std::string current_name = "\"avg cycles\"";
    ASSERT_NE(older_file.find(current_name), std::string::npos);
    older_file.replace(older_file.find(current_name), current_name.size(), "\"average cycles\"");
    const SuiteReport read_back = report_from_json(older_file);
    const std::optional<OperationFigure> older = operation_figure(read_back, read_back.programs[0]);
    ASSERT_TRUE(current && older);
    EXPECT_EQ(std::string(older->name), "median");
    EXPECT_DOUBLE_EQ(older->ns, current->ns);
    EXPECT_DOUBLE_EQ(older->low_ns, current->low_ns);
    EXPECT_DOUBLE_EQ(older->high_ns, current->high_ns);
    EXPECT_EQ(older->paired_median, "52.5 avg cycles");
}

// A side that ab judged on its average shows that median as its ns/op: the notes say that ns/op is
// of the average's operation, and the percentiles of the program's own.
TEST(FigureNotes, ASideJudgedOnItsAverageNamesTheAveragesOperationForItsNsPerOp)
{
    SuiteReport report = sample_session_report(true);
    report.comparison[0].figure = FigureKind::average_cycles;
    const std::string average = "semaphore take+release and the loop, 2 threads";
    for (ProgramReport& program : report.programs) {
        program.average_operation = average;
    }
    const ProgramReport& base = report.programs[0];
    EXPECT_EQ(row_operation_note(report, base, "semlock (base)"),
              "semlock (base): avg and ns/op are " + average + "; p50 to max are semaphore take+release, 2 threads");
    EXPECT_EQ(chart_operation_note(report, base, "semlock (base)"),
              "semlock (base): the bar (median) is " + average +
                  "; the percentile line is semaphore take+release, 2 threads");
}

// A side's options may hold the Markdown table's column separator: it is escaped in the cell, so
// that the row keeps its columns; the terminal's table shows it as it is.
TEST(ReportMarkdown, EscapesTheColumnSeparatorInACell)
{
    SuiteReport report = sample_session_report(false);
    report.session->new_side.options = "--bin '/opt/a|b'";
    const std::vector<std::string> markdown = split_lines(report_markdown(report));
    const auto row = std::find_if(markdown.begin(), markdown.end(),
                                  [](const std::string& line) { return line.starts_with("| semlock (new"); });
    ASSERT_NE(row, markdown.end()) << report_markdown(report);
    EXPECT_TRUE(row->starts_with("| semlock (new: --bin '/opt/a\\|b') | spread | ")) << *row;
    EXPECT_NE(report_table(report).find("\nsemlock (new: --bin '/opt/a|b')  spread "), std::string::npos)
        << report_table(report);
}

// Each chart's title says what it shows, and what only some reports add: the worst operations'
// dots, an A/B side's median; each program --explain traced has a heading of its own.
TEST(ReportSvg, TitlesSayWhatEachChartShows)
{
    const std::string bars = "Nanoseconds per operation, the table's ns/op (whiskers: lowest to highest run, avg: "
                             "result line";
    const std::string percentiles = "Latency by percentile (every operation of every run";
    const std::string causes =
        "What the worst operations waited for (--explain): each cause's share of their excess over the p50";
    SuiteReport unexplained = sample_report();
    unexplained.programs[0].explanation.reset();
    const struct {
        const char* name;
        SuiteReport report;
        std::vector<std::string> titles;
    } cases[] = {
        {"explained",
         sample_report(),
         {bars + ")", percentiles + "; dots: the worst ones --explain traced, hollow where left unexplained)", causes,
          "semlock: 1 of 2 worst operations explained"}},
        {"not explained", unexplained, {bars + ")", percentiles + ")"}},
        {"an A/B session",
         sample_session_report(true),
         {bars + "; median: an A/B side's over the pairs ab judged, in the figure of its table)", percentiles + ")"}},
    };
    const std::regex title(R"(<text [^>]*(font-size="14"|font-weight="bold")>([^<]*)</text>)");
    for (const auto& c : cases) {
        const std::string svg = report_svg(c.report);
        std::vector<std::string> titles;
        for (auto found = std::sregex_iterator(svg.begin(), svg.end(), title); found != std::sregex_iterator();
             ++found) {
            titles.push_back(std::regex_replace(std::string((*found)[2]), std::regex("&apos;"), "'"));
        }
        EXPECT_EQ(titles, c.titles) << c.name;
    }
}

// Runs of two threads each whose p50s all lie in the power of two 8192 to 16384, as yieldtime's did:
// its pooled p50 is within 1 % of the exact median of every operation, and the table's p50 and
// ns/op, the chart's bar, the run file's aggregate and the export's runs show the same figures.
TEST(PooledFigures, TheTableTheChartTheRunFileAndTheExportAgreeOnTheExactMedian)
{
    SuiteReport report;
    report.machine.cycles_per_second = 2'445'405'966;
    ProgramReport yieldtime;
    yieldtime.name = "yieldtime";
    yieldtime.placement = Placement::same;
    yieldtime.cpus = "1";
    yieldtime.ops_per_run = 5000;
    std::vector<CycleCount> every_value;
    std::uint64_t seed = 0;
    for (const CycleCount median : {9310, 9408, 9506, 10143, 12593}) {
        std::vector<LatencyDistribution> threads;
        for (int thread = 0; thread < 2; ++thread) {
            std::vector<CycleCount> values = recorded_operations(++seed, 5000, median, 0.08, 0.01);
            every_value.insert(every_value.end(), values.begin(), values.end());
            threads.push_back(distribution_of(values));
        }
        const LatencyDistribution pooled = merge_distributions(threads);
        RunRecord run;
        run.distribution = pooled.summary;
        run.histogram = pooled.histogram;
        yieldtime.runs.push_back(run);
    }
    yieldtime.aggregate = aggregate_runs(yieldtime.runs, yieldtime.ops_per_run, report.machine.cycles_per_second);
    report.programs = {yieldtime};
    ASSERT_TRUE(yieldtime.aggregate.distribution);
    const std::uint64_t p50 = yieldtime.aggregate.distribution->p50;
    const CycleCount exact = exact_percentile(every_value, 500);
    EXPECT_GE(p50, exact);
    EXPECT_LE(static_cast<double>(p50 - exact), 0.01 * static_cast<double>(exact));

    // The table's row, column by column under its header.
    const std::vector<std::string> lines = split_lines(report_table(report));
    ASSERT_GE(lines.size(), 2u);
    // The columns are two blanks apart at least, a header's words one.
    const auto cells = [](const std::string& line) {
        const std::regex gap("  +");
        return std::vector<std::string>{std::sregex_token_iterator(line.begin(), line.end(), gap, -1), {}};
    };
    const std::vector<std::string> header = cells(lines[0]);
    const std::vector<std::string> row = cells(lines[1]);
    ASSERT_EQ(header.size(), row.size()) << lines[1];
    const auto column = [&](const std::string& name) {
        return row[std::find(header.begin(), header.end(), name) - header.begin()];
    };
    const double ns = static_cast<double>(p50) * 1e9 / static_cast<double>(report.machine.cycles_per_second);
    EXPECT_EQ(column("p50"), std::to_string(p50));
    EXPECT_EQ(column("ns/op"), format_number(ns, "%.1f"));

    // The bar's label, in the unit that reads best, is the table's ns/op to its last printed digit.
    const std::string svg = report_svg(report);
    std::smatch label;
    ASSERT_TRUE(std::regex_search(svg, label, std::regex(">([0-9.]+) (ns|µs|ms) p50</text>"))) << svg;
    EXPECT_EQ(label[0].str(), ">" + duration_text(ns) + " p50</text>");
    const double unit = label[2] == "ns" ? 1 : label[2] == "µs" ? 1e3 : 1e6;
    const std::string digits = label[1].str();
    const double last_digit = std::pow(10.0, -static_cast<double>(digits.size() - digits.find('.') - 1)) * unit;
    EXPECT_NEAR(std::stod(column("ns/op")), std::stod(digits) * unit, last_digit / 2 + 0.05);

    // The run file holds the same figures, and its runs' p50s are what the export and compare read.
    const nlohmann::json document = nlohmann::json::parse(report_to_json(report));
    EXPECT_EQ(document["programs"][0]["aggregate"]["distribution"]["p50"], p50);
    EXPECT_EQ(report_table(report_from_json(document.dump())), report_table(report));
    const nlohmann::json exported = nlohmann::json::parse(report_to_gbench_json(report));
    ASSERT_EQ(exported["benchmarks"].size(), yieldtime.runs.size());
    for (std::size_t run = 0; run < yieldtime.runs.size(); ++run) {
        EXPECT_EQ(exported["benchmarks"][run]["p50_cycles"],
                  document["programs"][0]["runs"][run]["distribution"]["p50"]);
        EXPECT_EQ(run_figure(yieldtime.runs[run]), static_cast<double>(yieldtime.runs[run].distribution->p50));
    }
}

// A run file of this layout or of the one before schema_version is exported; a later one is refused.
TEST(ExportGbench, RefusesAnUnknownSchemaVersion)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("rtsuite-export-" + std::to_string(getpid()) + ".json");
    const struct {
        nlohmann::json version; // null: the field left out
        int status;
        std::string err;
    } cases[] = {
        {1, 0, ""},
        {nullptr, 0, ""},
        {99, 2,
         "rtsuite export: " + path.string() +
             ": schema_version: 99 is not a version this rtsuite reads (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, or none)\n"},
    };
    for (const auto& c : cases) {
        nlohmann::json document = nlohmann::json::parse(report_to_json(sample_report()));
        if (c.version.is_null()) {
            document.erase("schema_version");
        } else {
            document["schema_version"] = c.version;
        }
        std::ofstream(path) << document.dump();
        std::ostringstream out, err;
        EXPECT_EQ(export_run_file({"gbench", path.string()}, out, err), c.status) << c.version;
        EXPECT_EQ(err.str(), c.err) << c.version;
        EXPECT_EQ(out.str().empty(), c.status != 0) << c.version;
    }
    std::filesystem::remove(path);
}

// The run's date in ISO 8601's extended form, its offset from UTC as +hh:mm or -hh:mm.
TEST(LocalTimeNow, CarriesTheOffsetWithAColon)
{
    // POSIX zone strings count hours west of Greenwich as positive, the reverse of ISO 8601: -5:30
    // lies east and prints as +05:30, while 3 lies west and prints as -03:00. The half hour shows
    // that minutes are kept.
    const std::pair<const char*, const char*> cases[] = {
        {"UTC0", "+00:00"}, {"<+0530>-5:30", "+05:30"}, {"<-03>3", "-03:00"}};
    for (const auto& [zone, offset] : cases) {
        // Run in a child because TZ and tzset() change the local time of the whole process, which
        // would reach into later tests.
        const ProgramRun run = run_in_child([zone = zone] {
            setenv("TZ", zone, 1);
            tzset();
            std::printf("%s", local_time_now().c_str());
        });
        // regex_match() has to cover the entire output, so stray text before or after the date
        // fails too.
        EXPECT_TRUE(std::regex_match(
            run.out, std::regex(R"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[-+][0-9]{2}:[0-9]{2})")))
            << run.out;
        EXPECT_TRUE(run.out.ends_with(offset)) << zone << ": " << run.out;
    }
}

// With -H a run must answer every result line with one distribution of the operations its thread
// recorded (sigpong: one fewer, its waits); lines it was not asked for count against it.
// A run's failure is the first that applies: the time limit, a signal, the exit status, output it
// cannot read, then a figure or a line it was asked for and lacks.
TEST(JudgeRun, NamesTheFirstReasonARunFailed)
{
    const std::string semlock_line = "2\t: cycles - 300; on semaphore - 100\n";
    const struct {
        const char* program;
        std::string out;
        int exit_status;
        int end_signal;
        bool timed_out;
        bool trace;
        std::string failure;
    } cases[] = {
        {"semlock", semlock_line, 0, 0, false, false, ""},
        {"semlock", semlock_line, 0, 9, true, false, "no answer within the time limit"},
        {"semlock", semlock_line, 0, 11, false, false, "ended by signal 11"},
        {"semlock", semlock_line + "hello\n", 3, 0, false, false, "exit status 3"},
        {"semlock", semlock_line + "hello\n", 0, 0, false, false, "unexpected output: hello"},
        {"semlock", "", 0, 0, false, false, "no result line"},
        {"semlock", semlock_line, 0, 0, false, true, "no trace line"},
        {"semlock", semlock_line + "2323\n", 0, 0, false, true, ""},
        {"listst", "evaluation time: 1.5 sec.\n", 0, 0, false, false, ""},
        {"listst", "", 0, 0, false, false, "no evaluation time"},
    };
    for (const auto& c : cases) {
        RunRecord run;
        run.out = c.out;
        run.exit_status = c.exit_status;
        run.end_signal = c.end_signal;
        run.timed_out = c.timed_out;
        judge_run(*find_benchmark_program(c.program), RunOptions{3, c.trace, false, false}, run);
        EXPECT_EQ(run.failure, c.failure) << c.program << ": " << c.out;
    }
}

// With -H a run must answer every result line with one distribution of the operations its thread
// recorded (sigpong: one fewer, its waits); lines it was not asked for count against it.
TEST(JudgeRun, DistributionsMustAnswerEveryResultLine)
{
    // Three operations per thread: a total of 300 cycles averages 100, and 600 averages 200. Two
    // result lines mean that two distributions are due.
    const std::string semlock_lines = "2\t: cycles - 300; on semaphore - 100\n3\t: cycles - 600; on semaphore - 200\n";
    // Builds the pair of lines one thread prints. All operations take 1 cycle, so every percentile
    // is 1 and the histogram's single bucket holds the full count, leaving identity and count as
    // the only things that vary.
    const auto lines_of = [](const std::string& identity, int count) {
        return identity + "\t: distribution - count " + std::to_string(count) +
               "; min 1; p50 1; p90 1; p99 1; p99.9 1; max 1\n" + identity +
               "\t: histogram - 1:" + std::to_string(count) + "\n";
    };
    const struct {
        const char* program;
        std::string out;
        bool distribution;
        std::string failure;
    } cases[] = {
        {"semlock", semlock_lines + lines_of("2", 3) + lines_of("3", 3), true, ""},
        {"semlock", semlock_lines + lines_of("2", 3), true, "0 distributions for 3"},
        {"semlock", semlock_lines + lines_of("2", 3) + lines_of("3", 2), true,
         "the distribution of 3 holds 2 operations, not 3"},
        {"semlock", semlock_lines + lines_of("2", 3) + lines_of("3", 3) + lines_of("4", 3), true,
         "a distribution without a result line"},
        {"semlock", semlock_lines + lines_of("2", 3) + lines_of("3", 3), false, "distributions it was not asked for"},
        {"sigpong", "7 -> 8\t: cycles - 900; on signal - 150\n" + lines_of("7 -> 8", 2), true, ""},
    };
    for (const auto& c : cases) {
        RunRecord run;
        // A clean exit leaves the output as the only possible ground for a failure text.
        run.exit_status = 0;
        run.out = c.out;
        // The 3 is the number of operations the distributions are measured against, and the third
        // option says whether distributions were asked for. Identical output passes with it and
        // fails without it.
        judge_run(*find_benchmark_program(c.program), RunOptions{3, false, c.distribution, false}, run);
        EXPECT_EQ(run.failure, c.failure) << c.out;
        if (c.failure.empty()) {
            ASSERT_TRUE(run.distribution.has_value()) << c.out;
            // The pooled count is 3 for each result line: 6 for semlock's two threads. For sigpong
            // the comparison yields 1, which is subtracted, so its single line gives 3 - 1 = 2.
            EXPECT_EQ(run.distribution->count, 3u * run.results.size() - (c.program == std::string("sigpong")))
                << c.out;
        }
    }
}

} // namespace
