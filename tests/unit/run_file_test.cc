// The run file's one reader and writer: a file recorded by an earlier version goes through them
// unchanged but for what this layout adds, and every command that reads a run file refuses a
// malformed one with the field's path and the reason.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "compare_command.h"
#include "export_command.h"
#include "run_file.h"
#include "text_file.h"

namespace {

using nlohmann::json;

// Recorded by `rtsuite run --repeat 2 --ops 100 --trace --json` of schema version 1 on a 15-core
// KVM guest; the program directory is written as the package's and the kernel command line shortened.
const std::string recorded_v1 = std::string(RTSUITE_TEST_DATA_DIR) + "/run_file_v1.json";

json recorded_document()
{
    return json::parse(read_text_file(recorded_v1));
}

// The document without what this layout adds to a file of version 1.
json without_new_fields(json document)
{
    for (const char* key : {"schema_version", "command_line", "label", "settings", "session", "comparison"}) {
        document.erase(key);
    }
    for (const char* key : {"counter_step_cycles", "architecture", "counter"}) {
        document["machine"].erase(key);
    }
    for (json& program : document["programs"]) {
        for (const char* key : {"side", "explanation", "resized_by", "sizing_failure", "average_operation"}) {
            program.erase(key);
        }
        program["aggregate"].erase("histogram_layout");
        if (program["probe"].is_object()) {
            program["probe"].erase("elapsed_seconds");
        }
        for (json& run : program["runs"]) {
            for (const char* key : {"sequence", "side", "pair", "pid", "measured_seconds", "histogram_layout"}) {
                run.erase(key);
            }
        }
    }
    return document;
}

// The recorded file as the first version without schema_version wrote it: without every field that
// came later.
json as_first_layout(json document)
{
    for (const char* key : {"schema_version", "date", "priority", "warnings"}) {
        document.erase(key);
    }
    for (const char* key : {"host_name", "rtsuite_version", "build_type", "check"}) {
        document["machine"].erase(key);
    }
    for (json& program : document["programs"]) {
        for (const char* key : {"placement", "cpus", "bound_each_thread", "ops_chosen_by", "probe"}) {
            program.erase(key);
        }
        for (json& run : program["runs"]) {
            for (const char* key : {"distribution", "histogram", "scheduling"}) {
                run.erase(key);
            }
        }
        for (const char* key : {"distribution", "histogram", "run_variation"}) {
            program["aggregate"].erase(key);
        }
    }
    return document;
}

// A file of this test's own, removed at the end.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& name, const std::string& text)
        : path_((std::filesystem::temp_directory_path() / ("rtsuite-run-file-" + std::to_string(getpid()) + "-" + name))
                    .string())
    {
        std::ofstream(path_) << text;
    }
    ~ScratchFile() { std::filesystem::remove(path_); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// compare with the two files and its defaults.
Outcome compare(const std::string& base_path, const std::string& new_path)
{
    CompareSettings settings;
    settings.base_paths = {base_path, new_path};
    std::ostringstream out, err;
    const int status = compare_runs(settings, out, err);
    return {status, out.str(), err.str()};
}

// Every way a command reads a run file: compare's base and new, and the export.
struct Reader {
    const char* name;
    const char* command;
    Outcome (*read)(const std::string& path, const std::string& good_path);
};

const Reader readers[] = {
    {"compare's base", "compare",
     [](const std::string& path, const std::string& good_path) { return compare(path, good_path); }},
    {"compare's new", "compare",
     [](const std::string& path, const std::string& good_path) { return compare(good_path, path); }},
    {"export", "export",
     [](const std::string& path, const std::string&) {
         std::ostringstream out, err;
         const int status = export_run_file({"gbench", path}, out, err);
         return Outcome{status, out.str(), err.str()};
     }},
};

TEST(RunFile, ARecordedFileGoesThroughReaderAndWriterUnchangedButForTheNewFields)
{
    const json written = json::parse(report_to_json(read_run_file(recorded_v1)));
    EXPECT_EQ(written["schema_version"], run_file_schema_version);
    EXPECT_EQ(without_new_fields(written), without_new_fields(recorded_document()));
}

// Files of every layout written so far are read by every command, the first one's too.
TEST(RunFile, EveryCommandReadsTheFilesOfEveryLayout)
{
    for (const json& document : {recorded_document(), as_first_layout(recorded_document())}) {
        const ScratchFile file("layout.json", document.dump());
        for (const Reader& reader : readers) {
            const Outcome outcome = reader.read(file.path(), file.path());
            EXPECT_EQ(outcome.status, 0) << reader.name << ": " << outcome.err;
            EXPECT_FALSE(outcome.out.empty()) << reader.name;
        }
    }
}

// Files before the order was recorded took every program's runs one after the other; the seed of a
// run file's order survives the reader whole, all 64 bits of it.
TEST(RunFile, TheOrderOfTheRunsIsReadBackAndSequentialInFilesBeforeIt)
{
    SuiteReport report = read_run_file(recorded_v1);
    report.settings = RunSettings{};
    report.settings->seed = 18446744073709551557u;
    json document = json::parse(report_to_json(report));
    EXPECT_EQ(report_from_json(document.dump()).settings, report.settings);
    document["schema_version"] = 2;
    document["settings"].erase("order");
    document["settings"].erase("seed");
    const std::optional<RunSettings> older = report_from_json(document.dump()).settings;
    ASSERT_TRUE(older);
    EXPECT_EQ(older->order, RunOrder::sequential);
    EXPECT_FALSE(older->seed);
}

// The fields each layout version brought, as paths into the document ("*": every item of a list).
const struct {
    int version;
    std::vector<std::string> path;
} added_fields[] = {
    {1, {"machine", "rtsuite_version"}},
    {1, {"machine", "build_type"}},
    {1, {"machine", "check"}},
    {1, {"priority"}},
    {1, {"warnings"}},
    {1, {"programs", "*", "placement"}},
    {1, {"programs", "*", "cpus"}},
    {1, {"programs", "*", "bound_each_thread"}},
    {1, {"programs", "*", "ops_chosen_by"}},
    {1, {"programs", "*", "probe"}},
    {1, {"programs", "*", "runs", "*", "scheduling"}},
    {2, {"date"}},
    {2, {"machine", "host_name"}},
    {2, {"settings"}},
    {2, {"programs", "*", "runs", "*", "distribution"}},
    {2, {"programs", "*", "runs", "*", "histogram"}},
    {2, {"programs", "*", "runs", "*", "sequence"}},
    {2, {"programs", "*", "aggregate", "distribution"}},
    {2, {"programs", "*", "aggregate", "histogram"}},
    {2, {"programs", "*", "aggregate", "run_variation"}},
    {3, {"settings", "order"}},
    {3, {"settings", "seed"}},
    {4, {"programs", "*", "side"}},
    {4, {"programs", "*", "runs", "*", "side"}},
    {4, {"programs", "*", "runs", "*", "pair"}},
    {4, {"session"}},
    {4, {"comparison"}},
    {5, {"settings", "explain"}},
    {5, {"settings", "explain_events"}},
    {5, {"programs", "*", "runs", "*", "pid"}},
    {5, {"programs", "*", "explanation"}},
    {6, {"comparison", "*", "failures"}},
    {7, {"command_line"}},
    {7, {"programs", "*", "probe", "elapsed_seconds"}},
    {7, {"programs", "*", "resized_by"}},
    {7, {"programs", "*", "sizing_failure"}},
    {7, {"programs", "*", "runs", "*", "measured_seconds"}},
    {7, {"programs", "*", "runs", "*", "histogram_layout"}},
    {7, {"programs", "*", "aggregate", "histogram_layout"}},
    {8, {"machine", "counter_step_cycles"}},
    {8, {"programs", "*", "average_operation"}},
    {8, {"comparison", "*", "p50_counter_steps"}},
    {9, {"machine", "architecture"}},
    {9, {"machine", "counter"}},
    {10, {"label"}},
};

// Erase the field at the path wherever it is, or only in the first item of each list.
void erase_field(json& value, const std::vector<std::string>& path, size_t depth, bool first_only)
{
    if (value.is_null()) {
        return;
    }
    if (depth + 1 == path.size()) {
        value.erase(path[depth]);
    } else if (path[depth] == "*") {
        for (size_t index = 0; index < (first_only ? std::min<size_t>(value.size(), 1) : value.size()); ++index) {
            erase_field(value[index], path, depth + 1, first_only);
        }
    } else if (value.contains(path[depth])) {
        erase_field(value[path[depth]], path, depth + 1, first_only);
    }
}

// The document as a file of that version holds it: without the fields later versions brought,
// and with its version (none for 0).
json as_version(json document, int version)
{
    for (const auto& added : added_fields) {
        if (added.version > version) {
            erase_field(document, added.path, 0, false);
        }
    }
    document.erase("schema_version");
    if (version > 0) {
        document["schema_version"] = version;
    }
    return document;
}

// The recorded run with every later field present and not empty: settings of the interleaved
// order, probes and a resizing run, each run's sequence, pid, side, pair and measured span, the
// histograms' layout this version writes, an explanation, a session and its verdicts, one of them
// failed.
SuiteReport every_field_present()
{
    SuiteReport report = read_run_file(recorded_v1);
    report.settings = RunSettings{};
    report.settings->seed = 18446744073709551557u;
    report.settings->explain = 3;
    report.settings->explain_events = TraceEventSet::full;
    report.command_line = {"/usr/bin/rtsuite", "ab", "--base", "--bin /tmp/old"};
    report.label = "kvm-guest.6.1";
    report.machine.counter_step_cycles = 26;
    report.machine.architecture = "aarch64";
    report.machine.counter = CounterSource::arm_virtual_count;
    int sequence = 0;
    for (size_t index = 0; index < report.programs.size(); ++index) {
        ProgramReport& program = report.programs[index];
        program.side = index % 2 == 0 ? Side::base : Side::new_side;
        program.average_operation = "half of " + program.operation;
        program.aggregate.histogram_layout = HistogramLayout::log_linear;
        program.probe = ProbeRun{1000, 40000, 0.0125};
        program.resized_by = ProbeRun{5000, 100000, 0.05};
        program.sizing_failure = SizingFailure{"probe run", "exit status 3", "cannot start"};
        for (size_t run = 0; run < program.runs.size(); ++run) {
            program.runs[run].histogram_layout = HistogramLayout::log_linear;
            program.runs[run].sequence = ++sequence;
            program.runs[run].pid = 4000 + sequence;
            program.runs[run].side = program.side;
            program.runs[run].pair = static_cast<int>(run) + 1;
            program.runs[run].measured_seconds = 0.25;
        }
    }
    ProgramExplanation explanation;
    explanation.worst_asked = 3;
    explanation.events = TraceEventSet::full;
    explanation.operations = {{1,
                               "2",
                               9000,
                               123456,
                               1,
                               8000,
                               std::nullopt,
                               {{CauseKind::interrupt, "eth0", 24, -1, std::nullopt, 7000, 1}},
                               100,
                               900}};
    explanation.causes = {{CauseKind::interrupt, "eth0", 24, -1, std::nullopt, 1, 7000, 0.875}};
    explanation.operations_explained = 1;
    explanation.excess_cycles = 8000;
    explanation.not_seen_cycles = 1000;
    explanation.not_seen_share = 0.125;
    report.programs[0].explanation = explanation;
    report.session = SessionSettings{};
    report.session->base.options = "--bin /tmp/old";
    report.session->pairs = 4;
    report.session->looks = {4};
    PairedVerdict slower{"semlock",
                         FigureKind::p50_cycles,
                         4,
                         100,
                         130,
                         0.3,
                         {0.25, std::numeric_limits<double>::infinity()},
                         Verdict::slower,
                         std::nullopt,
                         std::nullopt,
                         std::nullopt,
                         {}};
    slower.p50_counter_steps = 1.3;
    PairedVerdict failed = slower;
    failed.name = "mutexlock";
    failed.verdict = Verdict::failed;
    failed.failures = {{Side::new_side, 4, 4, "exit status 3", "mutex init: Invalid argument"}};
    report.comparison = {slower, failed};
    return report;
}

// A file of every version, none to this one, is read back with every field it holds, each field
// of its own version is required, and every command reads it. A version-3 file keeps its order.
TEST(RunFile, FilesOfEveryVersionAreReadBackWithTheirFields)
{
    const json full = json::parse(report_to_json(every_field_present()));
    for (int version = 0; version <= run_file_schema_version; ++version) {
        const json document = as_version(full, version);
        const SuiteReport read = report_from_json(document.dump());
        EXPECT_EQ(as_version(json::parse(report_to_json(read)), version), document) << "version " << version;
        if (version >= 3) {
            EXPECT_EQ(read.settings->order, RunOrder::interleaved) << "version " << version;
        }
        const ScratchFile file("version.json", document.dump());
        std::ostringstream out, err;
        EXPECT_EQ(export_run_file({"table", file.path()}, out, err), 0) << "version " << version << ": " << err.str();
        for (const auto& added : added_fields) {
            if (added.version != version) {
                continue;
            }
            json without = document;
            erase_field(without, added.path, 0, true);
            std::string where;
            for (const std::string& step : added.path) {
                where += step == "*" ? "[0]" : (where.empty() ? "" : ".") + step;
            }
            try {
                report_from_json(without.dump());
                ADD_FAILURE() << where << " is not required in version " << version;
            } catch (const StepFailure& failure) {
                EXPECT_EQ(std::string(failure.what()), where + ": missing") << "version " << version;
            }
        }
    }
}

// A file before version 7 holds power-of-two histograms (from version 2 on): once read, each of its
// records says so, and its table says that the pooled percentiles are estimates within such a
// bucket. A file of version 7 names its records' layout, and its table the bound of their pooled
// percentiles.
TEST(RunFile, FilesBeforeVersion7MarkTheirPercentilesAsPowerOfTwoEstimates)
{
    const json full = json::parse(report_to_json(every_field_present()));
    for (int version = 0; version <= run_file_schema_version; ++version) {
        const json document = as_version(full, version);
        const HistogramLayout layout = version < 7 ? HistogramLayout::power_of_two : HistogramLayout::log_linear;
        for (const ProgramReport& program : report_from_json(document.dump()).programs) {
            EXPECT_EQ(program.aggregate.histogram_layout, layout) << program.name << ", version " << version;
            for (const RunRecord& run : program.runs) {
                EXPECT_EQ(run.histogram_layout, layout) << program.name << ", version " << version;
            }
        }
        const ScratchFile file("layout.json", document.dump());
        std::ostringstream out, err;
        ASSERT_EQ(export_run_file({"table", file.path()}, out, err), 0) << err.str();
        // Files before version 2 hold no distributions, and their tables no such note.
        const std::string note =
            version < 2   ? "pooled p50"
            : version < 7 ? "pooled p50, p99 and p99.9: each an estimate within a power-of-two bucket (a run file "
                            "before version 7)\n"
                          : "pooled p50, p99 and p99.9: each at most 0.8 % above the exact percentile of every "
                            "operation of every run\n";
        EXPECT_EQ(out.str().find(note) != std::string::npos, version >= 2) << "version " << version << ":\n"
                                                                           << out.str();
    }
}

TEST(RunFile, EveryCommandRefusesAMalformedFileWithTheFieldsPathAndTheReason)
{
    const struct {
        const char* pointer;       // where the recorded file is spoilt
        std::optional<json> value; // none: the field is taken out
        std::string error;
    } cases[] = {
        {"/programs/0/name", json(5), "programs[0].name: not a string"},
        {"/programs/3/runs/0/out", json(nullptr), "programs[3].runs[0].out: not a string"},
        {"/programs/2/runs/0/distribution/p50", json("31"), "programs[2].runs[0].distribution.p50: not a whole number"},
        {"/programs/6/aggregate/evaluation_seconds/median", json("0.08"),
         "programs[6].aggregate.evaluation_seconds.median: not a number, \"inf\" or \"-inf\""},
        {"/programs/6/aggregate/evaluation_seconds/median", json("infinity"),
         "programs[6].aggregate.evaluation_seconds.median: not a number, \"inf\" or \"-inf\""},
        {"/all_succeeded", json("yes"), "all_succeeded: not true or false"},
        {"/programs", json::object(), "programs: not a list"},
        {"/programs/0/runs/0/histogram/0", json::array({16}),
         "programs[0].runs[0].histogram[0]: not a pair [lower_bound, count]"},
        {"/programs/0/runs/0/histogram_layout", json("powers_of_two"),
         "programs[0].runs[0].histogram_layout: not one of log_linear, power_of_two"},
        {"/programs/3/aggregate/histogram_layout", json(7),
         "programs[3].aggregate.histogram_layout: not one of log_linear, power_of_two"},
        {"/machine/counter", json("tsc"), "machine.counter: not one of x86-tsc, arm-cntvct, clock-monotonic-raw"},
        {"/programs/1/runs/1/exit_status", std::nullopt, "programs[1].runs[1].exit_status: missing"},
        {"/machine/check", std::nullopt, "machine.check: missing"},
        {"/programs/0/ops_per_run", json(3'000'000'000u),
         "programs[0].ops_per_run: 3000000000 is out of range (-2147483648 to 2147483647)"},
        {"/machine/cores", json(-1), "machine.cores: -1 is out of range (0 to 4294967295)"},
        {"/programs/4/runs/1/results/0/total", json(-5),
         "programs[4].runs[1].results[0].total: -5 is out of range (0 to 18446744073709551615)"},
        {"/schema_version", json(0),
         "schema_version: 0 is not a version this rtsuite reads (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, or none)"},
        {"/schema_version", json(99),
         "schema_version: 99 is not a version this rtsuite reads (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, or none)"},
        {"/schema_version", json("1"),
         "schema_version: \"1\" is not a version this rtsuite reads (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, or none)"},
    };
    const ScratchFile good("good.json", read_text_file(recorded_v1));
    for (const auto& c : cases) {
        json document = recorded_document();
        const json::json_pointer pointer(c.pointer);
        if (c.value) {
            document[pointer] = *c.value;
        } else {
            document[pointer.parent_pointer()].erase(pointer.back());
        }
        const ScratchFile spoilt("spoilt.json", document.dump());
        for (const Reader& reader : readers) {
            const Outcome outcome = reader.read(spoilt.path(), good.path());
            EXPECT_EQ(outcome.status, 2) << reader.name << ", " << c.pointer;
            EXPECT_EQ(outcome.out, "") << reader.name << ", " << c.pointer;
            EXPECT_EQ(outcome.err,
                      std::string("rtsuite ") + reader.command + ": " + spoilt.path() + ": " + c.error + "\n")
                << reader.name;
        }
    }
}

// An A/B session's file: both sides' records, each run's side and pair, the session's settings and
// its verdicts go through the writer and the reader unchanged; every export names each side with
// its options, and the chart gives each side the median its verdict recorded.
TEST(RunFile, ASessionsFieldsGoThroughWriterAndReader)
{
    SuiteReport report = read_run_file(recorded_v1);
    report.settings.reset();
    ProgramReport candidate = report.programs[0];
    report.programs.resize(1);
    report.programs[0].side = Side::base;
    candidate.side = Side::new_side;
    report.programs.push_back(candidate);
    for (ProgramReport& program : report.programs) {
        for (size_t run = 0; run < program.runs.size(); ++run) {
            program.runs[run].side = program.side;
            program.runs[run].pair = static_cast<int>(run) + 1;
        }
    }
    SessionSettings session;
    session.seed = 18446744073709551557u;
    session.base = {"--bin /tmp/old", RunSettings{}, std::nullopt};
    session.base.settings.program_directory = "/tmp/old";
    session.new_side = {"--priority 50", RunSettings{}, 50};
    session.looks = {10, 20, 40, 80};
    session.verdict_confidence = 1 - 0.05 / 4;
    report.session = session;
    report.comparison = {
        {"semlock",
         FigureKind::p50_cycles,
         20,
         26,
         27.5,
         0.05,
         {0.03, 0.07},
         Verdict::slower,
         std::nullopt,
         0.1,
         ChangeInterval{-0.2, 0.4},
         {}},
        {"mutexlock",
         FigureKind::average_cycles,
         80,
         40,
         40,
         0.001,
         {-0.03, 0.04},
         Verdict::inconclusive,
         230,
         std::nullopt,
         std::nullopt,
         {}},
    };
    const std::string text = report_to_json(report);
    EXPECT_EQ(report_from_json(text), report);
    const json document = json::parse(text);
    EXPECT_EQ(document["schema_version"], run_file_schema_version);
    EXPECT_EQ(document["session"]["new"]["options"], "--priority 50");
    EXPECT_EQ(document["programs"][1]["runs"][0]["side"], "new");
    EXPECT_EQ(document["programs"][1]["runs"][0]["pair"], 1);
    EXPECT_EQ(document["comparison"][0]["interval"], (json{{"low", 0.03}, {"high", 0.07}}));
    EXPECT_EQ(document["comparison"][1]["p99_interval"], nullptr);

    const ScratchFile file("session.json", text);
    const struct {
        const char* format;
        std::vector<std::string> texts;
    } exports[] = {
        {"table", {"\nsemlock (base: --bin /tmp/old) ", "\nsemlock (new: --priority 50) "}},
        {"markdown", {"\n| semlock (base: --bin /tmp/old) |", "\n| semlock (new: --priority 50) |"}},
        {"svg",
         {">semlock (base: --bin /tmp/old)<", ">semlock (new: --priority 50)<", " median (26.0 p50 cycles)<",
          " median (27.5 p50 cycles)<"}},
        {"gbench",
         {"\"name\": \"semlock/base\"", "\"name\": \"semlock/new\"", "\"label\": \"base: --bin /tmp/old; spread on ",
          "\"label\": \"new: --priority 50; spread on "}},
    };
    for (const auto& [format, texts] : exports) {
        std::ostringstream out, err;
        EXPECT_EQ(export_run_file({format, file.path()}, out, err), 0) << format << ": " << err.str();
        for (const std::string& expected : texts) {
            EXPECT_NE(out.str().find(expected), std::string::npos) << format << ": " << expected << " in\n"
                                                                   << out.str();
        }
    }
}

} // namespace

// Every kind of cause goes through the file by its row's name, and a name of no row is refused.
TEST(RunFile, EveryCauseKindIsReadBackByItsNameAndAnUnknownOneIsRefused)
{
    SuiteReport report;
    ProgramReport program;
    program.name = "semlock";
    program.explanation = ProgramExplanation{};
    for (const CauseKindRow& row : cause_kinds) {
        program.explanation->causes.push_back({row.kind, "task", 7, -1, std::nullopt, 1, 100, 0.1});
    }
    report.programs = {program};
    const std::string text = report_to_json(report);
    EXPECT_EQ(report_from_json(text), report);
    json document = json::parse(text);
    for (size_t i = 0; i < std::size(cause_kinds); ++i) {
        EXPECT_EQ(document["programs"][0]["explanation"]["causes"][i]["kind"], cause_kinds[i].name);
    }
    document["programs"][0]["explanation"]["causes"][0]["kind"] = "hypercall";
    try {
        report_from_json(document.dump());
        ADD_FAILURE() << "an unknown cause kind was read";
    } catch (const StepFailure& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "programs[0].explanation.causes[0].kind: not one of preemption, interrupt, timer_tick, ipi, softirq, "
                  "wakeup, migration, page_fault");
    }
}
