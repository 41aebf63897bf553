// `rtsuite compare` on run files written for the purpose: figures, verdicts, formats and exit statuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <tuple>

#include <CLI/CLI.hpp>

#include "compare_command.h"
#include "program_run.h"
#include "run_file.h"
#include "usage_error.h"
#include "value_names.h"

namespace {

using nlohmann::json;

// A directory of this test's own, removed with everything in it at the end.
class TemporaryDirectory {
public:
    // The name depends on the process id alone, so two objects alive in one process would share a
    // directory, and the first one destroyed would delete the other's files. The tests here keep
    // one at a time. create_directory returns false rather than throwing when the directory exists
    // already, so anything left in it stays.
    TemporaryDirectory()
        : path_(std::filesystem::temp_directory_path() / ("rtsuite-compare-" + std::to_string(getpid())))
    {
        std::filesystem::create_directory(path_);
    }
    ~TemporaryDirectory() { std::filesystem::remove_all(path_); }
    // The destructor removes the directory, so a copy going out of scope would delete the files
    // while the original is still in use.
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    // The path of a file in it, written with text.
    std::string write(const std::string& name, const std::string& text) const
    {
        const std::string file = path(name);
        // The stream is a temporary, destroyed at the end of the statement, so the text is flushed
        // and the file closed before the path is returned and handed to compare. Writing a name
        // again truncates the old file, which the tests looping over cases rely on when they reuse
        // base.json and new.json.
        std::ofstream(file) << text;
        return file;
    }
    // Only joins the names and creates nothing. Tests use it for output that compare is to write,
    // for files written earlier, and for paths that must not exist. With no name given it yields
    // the directory itself, which serves as an input that can be opened but not read.
    std::string path(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A run as `rtsuite run --json` records it, with the figures that compare reads.
RunRecord run(const std::vector<std::uint64_t>& averages, std::optional<std::uint64_t> p50 = {},
              std::optional<double> evaluation_seconds = {}, const std::string& failure = "")
{
    RunRecord record;
    for (const std::uint64_t average : averages) {
        // A result line per average. A run given several averages is compared on their mean:
        // {21000, 22000} counts as 21500.
        record.results.push_back({"2", 0, "", average});
    }
    if (p50) {
        // Only the p50 matters to compare's figures here. The others are derived from it so that
        // the summary looks plausible: a p50 of 52 gives 26, 52, 53, 54, 55 and 5200 after the
        // leading 1000. Without a p50 the run has no distribution at all, which makes compare fall
        // back to another figure.
        record.distribution = DistributionSummary{1000, *p50 / 2, *p50, *p50 + 1, *p50 + 2, *p50 + 3, *p50 * 100};
    }
    record.evaluation_seconds = evaluation_seconds;
    // A run with a failure text is not counted: it adds nothing to the medians or the run counts,
    // whatever figures it holds.
    record.failure = failure;
    return record;
}

// Runs whose distributions have these p50s.
std::vector<RunRecord> p50_runs(const std::vector<std::uint64_t>& p50s)
{
    std::vector<RunRecord> runs;
    for (const std::uint64_t p50 : p50s) {
        // The average is set 10 above the p50 so that a test can tell from the median which of the
        // two figures was compared: runs around a p50 of 52 show 52.0 on the p50 and 62.0 on the
        // average.
        runs.push_back(run({p50 + 10}, p50));
    }
    return runs;
}

// Runs of a list program with these evaluation times.
std::vector<RunRecord> timed_runs(const std::vector<double>& seconds)
{
    std::vector<RunRecord> runs;
    for (const double s : seconds) {
        // With neither result lines nor a distribution, the evaluation time is the one figure
        // these runs have to be compared on.
        runs.push_back(run({}, {}, s));
    }
    return runs;
}

// Wraps runs as the record of one program in a run file. The placement is given by its name and
// converted by value_named. Together with the program's name it decides which records of the two
// sides belong together, unless a test matches by name alone.
ProgramReport program(const std::string& name, const std::string& placement, const std::vector<RunRecord>& runs)
{
    ProgramReport record;
    record.name = name;
    record.operation = "-";
    record.placement = value_named<Placement>(placement);
    record.runs = runs;
    return record;
}

// Files are produced by the program's own writer, so they follow the current format without a copy
// of it here. Tests that need an old or broken file parse this text, change the JSON and write it
// back.
std::string run_file(const std::vector<ProgramReport>& programs)
{
    SuiteReport report;
    report.programs = programs;
    return report_to_json(report);
}

// semlock became 1.5 times slower, mutexlock and sigpong stayed, listst became faster; semring
// ran with another placement. A failed run with a wild figure does not count.
std::string base_file()
{
    std::vector<RunRecord> semlock = p50_runs({52, 53, 51, 54, 50});
    // If this run counted, semlock would have six runs and a median of 52.5, halfway between 52
    // and 53. The expected tables show 5 runs and 52.0, so a failure that leaks into the figures
    // is caught.
    semlock.push_back(run({90000}, 90000, {}, "exit status 1"));
    return run_file({program("semlock", "spread", semlock),
                     program("mutexlock", "spread", p50_runs({200, 201, 199, 202, 200})),
                     program("sigpong", "", {run({21000, 22000}), run({21500, 21700}), run({21900, 22100})}),
                     program("listst", "", timed_runs({0.84, 0.85, 0.83, 0.86, 0.84, 0.85, 0.83, 0.84, 0.85})),
                     program("semring", "spread", p50_runs({9000, 9100, 9050, 9020, 9080}))});
}

// The counterpart of base_file, with the programs in the same order. Medians move from 52 to 78
// for semlock, 200 to 201 for mutexlock, 21600 to 21800 for sigpong and 0.84 to 0.67 for listst.
// semring's placement differs, so by default it forms two unmatched records, and only matching by
// name brings 9050 and 3050 together.
std::string new_file()
{
    return run_file({program("semlock", "spread", p50_runs({78, 80, 76, 77, 79})),
                     program("mutexlock", "spread", p50_runs({201, 199, 200, 202, 201})),
                     program("sigpong", "", {run({21400}), run({21700, 21900}), run({22200})}),
                     program("listst", "", timed_runs({0.67, 0.68, 0.66, 0.69, 0.67, 0.68, 0.66, 0.67, 0.68})),
                     program("semring", "same", p50_runs({3000, 3100, 3050, 3020, 3080}))});
}

// An A/B session's file as `rtsuite ab --json` writes it: semlock 1.5 times slower in each of ten
// pairs.
std::string session_file()
{
    SuiteReport report;
    // Engaging the session settings, even with default values, is what sets this report apart from
    // a run file; the command line test expects compare to treat the two differently.
    report.session = SessionSettings{};
    for (const auto& [side, p50] : {std::pair{Side::base, 50}, std::pair{Side::new_side, 75}}) {
        // Parentheses matter here: they ask for ten copies of the p50, where braces would list two
        // elements. With all runs of a side equal, each pair shows exactly 75 / 50 = 1.5.
        ProgramReport record = program("semlock", "", p50_runs(std::vector<std::uint64_t>(10, p50)));
        record.side = side;
        for (size_t pair = 0; pair < record.runs.size(); ++pair) {
            // The side is recorded on the program and again on its runs. Pair numbers start at 1
            // and restart for the second side, so the base run and the new run of the same index
            // carry the same pair number.
            record.runs[pair].side = side;
            record.runs[pair].pair = static_cast<int>(pair) + 1;
        }
        report.programs.push_back(record);
    }
    return report_to_json(report);
}

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Calls the command's function in this process with string streams in place of the standard ones,
// so a test can check the status and both texts. The JSON comparison still goes to
// settings.json_path on disk and has to be read from there afterwards.
Outcome compare(const CompareSettings& settings)
{
    std::ostringstream out;
    std::ostringstream err;
    const int status = compare_runs(settings, out, err);
    return {status, out.str(), err.str()};
}

// p-values from scipy.stats.mannwhitneyu(base, new, alternative='two-sided').pvalue: exact for
// semlock (2/252) and sigpong (U at the mean), the normal approximation for the ties of mutexlock
// and listst. One file a side: only semlock's interval lies beyond the drift of 25 %; listst's -20 %
// is within it, and so is every change too small for the threshold.
TEST(CompareRuns, FindsTheSlowerProgramAndExitsWithOne)
{
    const TemporaryDirectory directory;
    CompareSettings settings;
    // Both files go into base_paths because `separated` is not set: compare then takes the first
    // path as the base and the second as the new side, as the \"base\" and \"new\" keys checked
    // below confirm.
    settings.base_paths = {directory.write("base.json", base_file()), directory.write("new.json", new_file())};
    settings.json_path = directory.path("comparison.json");
    settings.drift_percent = 25; // between semlock's change and listst's
    const Outcome outcome = compare(settings);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "");
    // Change is the relative difference of the medians: semlock gives (78 - 52) / 52 = +50.0%. The
    // shift is something else: mutexlock's medians differ by 1, yet its shift is +0.0, the median
    // of the 25 differences between a new and a base run. Column widths follow the widest cell, so
    // altering a program name or figure in the files above moves the whole expected table.
    EXPECT_EQ(
        split_lines(outcome.out),
        (std::vector<std::string>{
            "program             figure              files  runs  base median  new median  change          "
            "interval   p-value   shift  verdict",
            "semlock (spread)    p50 cycles            1/1   5/5         52.0        78.0  +50.0%  [+44.3%, "
            "+56.0%]   0.00794   +26.0  slower",
            "mutexlock (spread)  p50 cycles            1/1   5/5        200.0       201.0   +0.5%    [-0.7%, "
            "+0.9%]     0.829    +0.0  inconclusive",
            "sigpong             avg cycles            1/1   3/3      21600.0     21800.0   +0.9%    [-3.2%, "
            "+4.3%]         1  +200.0  inconclusive",
            "listst              evaluation seconds    1/1   9/9         0.84        0.67  -20.2%  [-21.2%, "
            "-19.1%]  0.000363   -0.17  inconclusive",
            "semring (spread)    -                     1/-   5/-            -           -       -                 "
            "-         -       -  only in base",
            "semring (same)      -                     -/1   -/5            -           -       -                 "
            "-         -       -  only in new",
            "",
            "semlock (spread): 5 and 5 counted runs; with fewer than 9 on a side more repetitions are recommended",
            "mutexlock (spread): 5 and 5 counted runs; with fewer than 9 on a side more repetitions are recommended",
            "sigpong: 3 and 3 counted runs; with fewer than 5 on a side the U test cannot reliably reach "
            "significance",
            "one file on a side for every program: its runs cannot show how far invocations drift apart, so a "
            "change is called only when its interval lies beyond ±25 % (--drift), and is inconclusive within that",
        }))
        << outcome.out;

    std::ifstream written(settings.json_path);
    const json document = json::parse(written);
    EXPECT_EQ(document["base"], directory.path("base.json"));
    EXPECT_EQ(document.value("new", ""), directory.path("new.json"));
    EXPECT_EQ(document["base_files"], json::array({directory.path("base.json")}));
    EXPECT_EQ(document["new_files"], json::array({directory.path("new.json")}));
    EXPECT_EQ(document["alpha"], 0.05);
    EXPECT_EQ(document.value("threshold_percent", 0.0), 5.0);
    // Programs are indexed in the order of the table, and only compared ones are listed: semlock
    // is 0 and listst 3, while both semring records go to \"not_compared\", which leaves four.
    const json& semlock = document["programs"][0];
    EXPECT_EQ(semlock["name"], "semlock");
    EXPECT_EQ(semlock["placement"], "spread");
    EXPECT_EQ(semlock["figure"], "p50 cycles");
    EXPECT_EQ(semlock["base_median"], 52.0);
    EXPECT_EQ(semlock["new_median"], 78.0);
    // Changes and interval ends are fractions in the JSON, 0.5 where the table prints +50.0%,
    // whereas the keys ending in \"_percent\" hold percentages.
    EXPECT_EQ(semlock["change"], 0.5);
    // The tolerance is half of the last digit the table prints. The interval is built on
    // logarithms, so it is centred as a ratio and not as a percentage: the square root of 1.443 *
    // 1.560 is about 1.500, while 44.3 and 56.0 lie unequally far from 50.
    EXPECT_NEAR(semlock["interval"]["low"].get<double>(), 0.443, 0.0005);
    EXPECT_NEAR(semlock["interval"]["high"].get<double>(), 0.560, 0.0005);
    EXPECT_NEAR(semlock["p_value"].get<double>(), 0.007936507936507936, 1e-17);
    EXPECT_EQ(semlock["shift"], 26.0);
    EXPECT_EQ(semlock["drift_percent"], 25.0);
    EXPECT_EQ(semlock["verdict"], "slower");
    EXPECT_EQ(semlock["base_runs"], 5);
    EXPECT_EQ(semlock["base_invocations"], 1);
    EXPECT_EQ(semlock["new_invocations"], 1);
    EXPECT_EQ(document["programs"][3]["verdict"], "inconclusive");
    EXPECT_EQ(document["programs"].size(), 4u);
    // Comparing whole objects also proves which keys are absent: a program found in base alone has
    // no \"new_runs\" or \"new_invocations\", and the reverse.
    EXPECT_EQ(document["not_compared"], json::parse(R"([
        {"name": "semring", "placement": "spread", "base_runs": 5, "base_invocations": 1, "reason": "only in base"},
        {"name": "semring", "placement": "same", "new_runs": 5, "new_invocations": 1, "reason": "only in new"}])"));

    // Without the allowance the runs' intervals alone decide, as within one invocation they may.
    settings.drift_percent = 0;
    settings.json_path = "";
    // With no drift only the 5 % threshold is left. mutexlock's [-0.7%, +0.9%] and sigpong's
    // [-3.2%, +4.3%] lie wholly within it and become the same; listst's [-21.2%, -19.1%] lies
    // clear of 0 with a change beyond 5 % and becomes faster.
    const std::vector<std::string> lines = split_lines(compare(settings).out);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_TRUE(lines[2].ends_with("  same")) << lines[2];
    EXPECT_TRUE(lines[3].ends_with("  same")) << lines[3];
    EXPECT_TRUE(lines[4].ends_with("  faster")) << lines[4];
    EXPECT_EQ(lines.back().find("one file on a side"), 0u) << lines.back();

    // Matched by name alone, semring's placements are compared, and named in its row; the rows of
    // one placement on both sides stay as they were.
    settings.drift_percent = 25;
    settings.match = ProgramMatch::name;
    settings.json_path = directory.path("by-name.json");
    const std::vector<std::string> by_name = split_lines(compare(settings).out);
    ASSERT_GE(by_name.size(), 7u);
    // The longer label of the semring row widens the first column, so this row is matched with
    // flexible spacing and not against the exact line of the first table.
    EXPECT_TRUE(std::regex_match(by_name[1], std::regex("semlock \\(spread\\) +p50 cycles .* slower"))) << by_name[1];
    EXPECT_TRUE(by_name[5].starts_with("semring (base spread, new same)  p50 cycles            1/1   5/5       9050.0  "
                                       "    3050.0  -66.3%"))
        << by_name[5];
    EXPECT_TRUE(by_name[5].ends_with("  faster")) << by_name[5];
    // The blank line before the notes follows directly on the fifth program: matched by name, no
    // row is left over for a program on one side only.
    EXPECT_EQ(by_name[6], "");
    std::ifstream by_name_file(settings.json_path);
    const json by_name_document = json::parse(by_name_file);
    EXPECT_EQ(by_name_document["not_compared"], json::array());
    const json& semring = by_name_document["programs"][4];
    EXPECT_EQ(semring["name"], "semring");
    // When the placements differ, \"placement\" gives way to \"base_placement\" and
    // \"new_placement\", so a reader of the JSON has to allow for both forms.
    EXPECT_FALSE(semring.contains("placement"));
    EXPECT_EQ(semring["base_placement"], "spread");
    EXPECT_EQ(semring["new_placement"], "same");
    EXPECT_EQ(semring["verdict"], "faster");
    // A side of several files names each placement its files hold.
    settings.base_paths = {directory.path("base.json")};
    settings.new_paths = {directory.path("new.json"), directory.path("base.json")};
    // From here base_paths and new_paths are the two sides as given, and nothing is split off
    // base_paths. The flag and the matching by name stay set for the remaining comparisons in this
    // test, which depend on both.
    settings.separated = true;
    settings.json_path = "";
    const std::vector<std::string> mixed = split_lines(compare(settings).out);
    ASSERT_GE(mixed.size(), 6u);
    EXPECT_TRUE(mixed[5].starts_with("semring (base spread, new same+spread)")) << mixed[5];
    // A file that does not record semring's placement adds none to the one the other file names.
    settings.new_paths = {directory.write("unplaced.json", run_file({program("semring", "", p50_runs({3000, 3100}))})),
                          directory.path("new.json")};
    const std::vector<std::string> unplaced = split_lines(compare(settings).out);
    // The row is searched by its prefix because its position depends on which programs the first
    // files hold. The assertion below has to come before the iterator is dereferenced, as a
    // missing row leaves it at the end.
    const auto semring_row = std::find_if(unplaced.begin(), unplaced.end(),
                                          [](const std::string& line) { return line.starts_with("semring "); });
    ASSERT_NE(semring_row, unplaced.end()) << compare(settings).out;
    EXPECT_TRUE(semring_row->starts_with("semring (base spread, new same) ")) << *semring_row;
    // In the JSON a side that records no placement has none.
    settings.base_paths = {settings.new_paths.front()};
    settings.new_paths = {directory.path("new.json")};
    settings.json_path = directory.path("unplaced-base.json");
    compare(settings);
    std::ifstream unplaced_file(settings.json_path);
    // Index 0 is semring because the base side is now unplaced.json, which holds no other program;
    // the rest of new.json exists on one side only and is listed as not compared.
    const json unplaced_semring = json::parse(unplaced_file)["programs"][0];
    EXPECT_EQ(unplaced_semring["name"], "semring");
    EXPECT_FALSE(unplaced_semring.contains("base_placement")) << unplaced_semring.dump();
    EXPECT_EQ(unplaced_semring["new_placement"], "same");
}

TEST(CompareRuns, PrintsTheSameTableAsMarkdown)
{
    const TemporaryDirectory directory;
    CompareSettings settings;
    settings.base_paths = {directory.write("base.json", base_file()), directory.write("new.json", new_file())};
    settings.markdown = true;
    settings.drift_percent = 25;
    const Outcome outcome = compare(settings);
    EXPECT_EQ(outcome.status, 1);
    const std::vector<std::string> lines = split_lines(outcome.out);
    // Header, separator, six rows, a blank line and four notes make 13. The notes are those on run
    // counts for semlock, mutexlock and sigpong, then the one on drift; listst, with 9 runs a
    // side, gets none.
    ASSERT_EQ(lines.size(), 13u) << outcome.out;
    EXPECT_EQ(lines[0],
              "| program | figure | files | runs | base median | new median | change | interval | p-value | shift "
              "| verdict |");
    EXPECT_EQ(lines[1], "| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | --- |");
    EXPECT_EQ(lines[2],
              "| semlock (spread) | p50 cycles | 1/1 | 5/5 | 52.0 | 78.0 | +50.0% | [+44.3%, +56.0%] | 0.00794 | "
              "+26.0 | slower |");
    EXPECT_EQ(lines[7], "| semring (same) | - | -/1 | -/5 | - | - | - | - | - | - | only in new |");
    EXPECT_EQ(lines[8], "");
    EXPECT_EQ(
        lines[11],
        "- sigpong: 3 and 3 counted runs; with fewer than 5 on a side the U test cannot reliably reach significance");
    EXPECT_TRUE(lines[12].starts_with("- one file on a side for every program: ")) << lines[12];
}

// A file as `rtsuite run --json` wrote it before it carried a schema version or distributions:
// the figure compared falls back to the average of the result lines. scipy.stats.mannwhitneyu
// gives 0.00038727856310174575 for the run averages (nine each, so the normal approximation).
TEST(CompareRuns, ReadsFilesWithoutSchemaVersion)
{
    SuiteReport report;
    ProgramReport semlock;
    semlock.name = "semlock";
    semlock.operation = "semaphore take+release, 2 threads";
    semlock.ops_per_run = 1000;
    for (const std::uint64_t average : {100, 102, 98, 101, 99, 100, 103, 97, 100}) {
        RunRecord record;
        // The two lines of a run average to one more than `average`, so the run averages have a
        // median of 101 where the list itself has 100. A comparison that read only the first line
        // would show 100.0.
        record.results = {{"2", average * 1000, "; on semaphore - ", average},
                          {"3", average * 1000, "; on semaphore - ", average + 2}};
        semlock.runs.push_back(record);
    }
    report.programs = {semlock};
    json old = json::parse(report_to_json(report));
    // The records above carry no distribution, so removing the version from the current writer's
    // output is enough to give the older form.
    old.erase("schema_version");

    std::vector<RunRecord> faster;
    for (const std::uint64_t average : {81, 80, 82, 79, 81, 80, 83, 78, 80}) {
        // These runs do have a p50, about 60, but the old file has none, so it must not be used.
        // The expected median of 81.0 is the mean of 80 and 82; a p50 taken on this side would
        // show 60.0 instead.
        faster.push_back(run({average, average + 2}, average - 20));
    }
    const TemporaryDirectory directory;
    CompareSettings settings;
    settings.base_paths = {directory.write("old.json", old.dump()),
                           directory.write("new.json", run_file({program("semlock", "", faster)}))};
    // Two runs of one session: no drift between them to allow for.
    settings.drift_percent = 0;
    Outcome outcome = compare(settings);
    // Status 0 although a change was called: a program that became faster does not make the
    // command fail, only a slower one does.
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(split_lines(outcome.out),
              (std::vector<std::string>{
                  "program  figure      files  runs  base median  new median  change          interval   p-value  "
                  "shift  verdict",
                  "semlock  avg cycles    1/1   9/9        101.0        81.0  -19.8%  [-20.8%, -17.9%]  0.000387  "
                  "-20.0  faster",
                  "",
                  "one file on a side for every program: its runs cannot show how far invocations drift apart, so a "
                  "change is called only when its interval lies beyond ±0 % (--drift), and is inconclusive within that",
              }))
        << outcome.out;

    // The same change with its whole interval within the threshold is no change.
    settings.threshold_percent = 21;
    // The interval [-20.8%, -17.9%] now fits inside ±21 %, and with a drift of 0 nothing is added
    // to it, so the verdict turns from faster to same. At a threshold of 20 the low end would
    // stick out.
    outcome = compare(settings);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.out.find("  same\n"), std::string::npos) << outcome.out;
}

// Evaluation times, which vary widely, show four figures: the medians and the shift.
TEST(CompareRuns, ShowsEvaluationSecondsToFourFigures)
{
    const TemporaryDirectory directory;
    CompareSettings settings;
    settings.base_paths = {
        directory.write("base.json", run_file({program("listst", "", timed_runs({0.123456, 0.123456, 0.123456}))})),
        directory.write("new.json", run_file({program("listst", "", timed_runs({0.234567, 0.234567, 0.234567}))}))};
    const std::vector<std::string> lines = split_lines(compare(settings).out);
    ASSERT_GE(lines.size(), 2u);
    // 0.123456 is shown as 0.1235, 0.234567 as 0.2346 and their difference 0.111111 as +0.1111;
    // the change is 0.111111 / 0.123456 = +90.0%. The interval and the verdict are left open,
    // since this test keeps the default drift and is not about them.
    EXPECT_TRUE(std::regex_match(
        lines[1], std::regex(R"(listst +evaluation seconds +1/1 +3/3 +0\.1235 +0\.2346 +\+90\.0% .* \+0\.1111 +\S+)")))
        << lines[1];
}

// The note under the table follows the side with fewer units, runs in one file a side or files in
// several: below 5 the U test cannot reach significance, below 9 more are recommended.
TEST(CompareRuns, TheUnitsNoteFollowsTheSideWithFewer)
{
    // The bounds are tested on both sides of the limit: 4 against 5, and 8 against 9. The limits
    // fit the U test: with 3 units a side the smallest two-sided exact p-value is 2 / 20 = 0.1,
    // which can't fall below an alpha of 0.05. In the rows with several files a side the unit is
    // the file, so 3 runs in each of 5 files count as 5 and not 15.
    const struct {
        int base_files;
        int new_files;
        int base_runs; // in each file
        int new_runs;
        const char* note; // the line naming semlock under the table; none for no line
    } cases[] = {
        {1, 1, 9, 4,
         "semlock: 9 and 4 counted runs; with fewer than 5 on a side the U test cannot reliably reach "
         "significance"},
        {1, 1, 4, 9,
         "semlock: 4 and 9 counted runs; with fewer than 5 on a side the U test cannot reliably reach "
         "significance"},
        {1, 1, 9, 5, "semlock: 9 and 5 counted runs; with fewer than 9 on a side more repetitions are recommended"},
        {1, 1, 8, 12, "semlock: 8 and 12 counted runs; with fewer than 9 on a side more repetitions are recommended"},
        {1, 1, 9, 9, nullptr},
        {5, 6, 3, 3, "semlock: 5 and 6 files; with fewer than 9 on a side more invocations are recommended"},
        {9, 4, 2, 2,
         "semlock: 9 and 4 files; with fewer than 5 on a side the U test cannot reliably reach "
         "significance"},
        {9, 9, 1, 1, nullptr},
    };
    const TemporaryDirectory directory;
    for (const auto& c : cases) {
        CompareSettings settings;
        settings.separated = true;
        // Each tuple points at the path list to fill, so one loop body writes the files of both
        // sides. The new side's p50 is 1.5 times the base's, but the test looks at the note alone
        // and not at the verdict.
        for (const auto& [paths, side, files, runs, p50] :
             {std::tuple{&settings.base_paths, "base", c.base_files, c.base_runs, 50},
              std::tuple{&settings.new_paths, "new", c.new_files, c.new_runs, 75}}) {
            for (int file = 0; file < files; ++file) {
                std::vector<std::uint64_t> p50s;
                for (int index = 0; index < runs; ++index) {
                    // Adding the remainder gives values such as 50, 51, 52, 50, so that runs and
                    // files are not all identical.
                    p50s.push_back(static_cast<std::uint64_t>(p50 + (file + index) % 3));
                }
                // File names repeat from case to case and are overwritten. Files left by an
                // earlier case with more of them do no harm, because settings starts empty and
                // lists only the paths written for this case.
                paths->push_back(directory.write(std::string(side) + std::to_string(file) + ".json",
                                                 run_file({program("semlock", "", p50_runs(p50s))})));
            }
        }
        const Outcome outcome = compare(settings);
        const std::vector<std::string> lines = split_lines(outcome.out);
        // The colon keeps the table row out: there the name is followed by padding, and only the
        // note on units begins with \"semlock: \".
        const auto note = std::find_if(lines.begin(), lines.end(),
                                       [](const std::string& line) { return line.starts_with("semlock: "); });
        const std::string name = std::to_string(c.base_files) + " files of " + std::to_string(c.base_runs) + " runs, " +
                                 std::to_string(c.new_files) + " of " + std::to_string(c.new_runs);
        if (c.note) {
            ASSERT_NE(note, lines.end()) << name << ": " << outcome.out;
            EXPECT_EQ(*note, c.note) << name;
        } else {
            EXPECT_EQ(note, lines.end()) << name << ": " << outcome.out;
        }
    }
}

// A figure that one counted run lacks would compare other runs than the file holds: with one run
// without a distribution, the two files compare on the averages, which every run records.
TEST(CompareRuns, ComparesOnAFigureThatEveryCountedRunRecords)
{
    std::vector<RunRecord> base = p50_runs({52, 53, 51, 54, 50});
    // One missing distribution among five is the smallest gap that must change the figure; the
    // other four runs and the whole new side still have their p50.
    base[2].distribution.reset();
    const TemporaryDirectory directory;
    CompareSettings settings;
    settings.base_paths = {
        directory.write("base.json", run_file({program("semlock", "spread", base)})),
        directory.write("new.json", run_file({program("semlock", "spread", p50_runs({78, 80, 76, 77, 79}))}))};
    settings.json_path = directory.path("comparison.json");
    settings.drift_percent = 25; // below the change of +50 %
    const Outcome outcome = compare(settings);
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    std::ifstream written(settings.json_path);
    const json document = json::parse(written);
    ASSERT_EQ(document["programs"].size(), 1u) << document.dump();
    const json& semlock = document["programs"][0];
    EXPECT_EQ(semlock["figure"], "avg cycles");
    // The runs' averages lie 10 above their p50s, so 52 becomes 62 and 78 becomes 88. Medians of
    // 52 and 78 here would mean that the p50 had been compared after all.
    EXPECT_EQ(semlock["base_median"], 62.0);
    EXPECT_EQ(semlock["new_median"], 88.0);
}

// A program none of whose runs counted on a side is not compared: the reason names that side, whose
// file is no invocation of it, and the comparison does not fail for it.
TEST(CompareRuns, AProgramWithoutACountedRunOnASideIsNotCompared)
{
    const std::vector<RunRecord> counted = p50_runs({52, 53, 51, 54, 50});
    const std::vector<RunRecord> failed = {run({90}, 90, {}, "exit status 3"), run({90}, 90, {}, "exit status 3")};
    // A 0 in the files or runs column means that the program is recorded on that side but no run
    // counted, unlike the \"-\" shown for a side that does not have the program. When both sides
    // lack a counted run, base is the one named.
    const struct {
        std::vector<RunRecord> base;
        std::vector<RunRecord> candidate;
        const char* files;
        const char* runs;
        const char* reason;
    } cases[] = {
        {failed, counted, "0/1", "0/5", "no counted run in base"},
        {counted, failed, "1/0", "5/0", "no counted run in new"},
        {failed, failed, "0/0", "0/0", "no counted run in base"},
    };
    const TemporaryDirectory directory;
    for (const auto& c : cases) {
        CompareSettings settings;
        settings.base_paths = {directory.write("base.json", run_file({program("semlock", "", c.base)})),
                               directory.write("new.json", run_file({program("semlock", "", c.candidate)}))};
        settings.json_path = directory.path("comparison.json");
        const Outcome outcome = compare(settings);
        EXPECT_EQ(outcome.status, 0) << c.reason << ": " << outcome.err;
        const std::vector<std::string> lines = split_lines(outcome.out);
        // The header and a single row: a program that is not compared gets no note on its units or
        // on drift.
        ASSERT_EQ(lines.size(), 2u) << outcome.out;
        // The first dash is the figure; the six in the group are both medians, the change, the
        // interval, the p-value and the shift. The reason stands in the verdict column.
        EXPECT_TRUE(std::regex_match(
            lines[1], std::regex(std::string("semlock +- +") + c.files + " +" + c.runs + "( +-){6}  " + c.reason)))
            << lines[1];
        std::ifstream written(settings.json_path);
        const json document = json::parse(written);
        EXPECT_EQ(document["programs"], json::array());
        ASSERT_EQ(document["not_compared"].size(), 1u) << document.dump();
        EXPECT_EQ(document["not_compared"][0]["reason"], c.reason);
    }
}

// A p50 within ten steps of the larger side's counter step is compared on the runs' trimmed
// averages where the runs have histograms, else on their averages, and the table and the JSON say
// so; without a step recorded on either side it is compared on the p50. semlock's p50 is 26 cycles
// in every run, its averages 100 and 150 cycles; with histograms, 50 of 100 operations against 10
// of 100 read within the counter's step.
TEST(CompareRuns, AP50WithinAFewCounterStepsIsComparedOnAMean)
{
    // The number in brackets in a note is the p50 divided by the larger recorded step: 26 / 26 =
    // 1.0 and 26 / 13 = 2.0, both within 10. The second case also shows that a step recorded on
    // one side alone is enough.
    const struct {
        const char* name;
        std::optional<std::uint64_t> base_step;
        std::optional<std::uint64_t> new_step;
        bool histograms;
        const char* figure;
        const char* note; // the line under the table; none for no note
    } cases[] = {
        {"a step of 26 on both sides", 26, 26, false, "avg cycles",
         "semlock (spread): p50 within 10 counter steps (1.0), so compared on avg cycles, each run's mean over its "
         "operations"},
        {"a step of 13 on the new side only", std::nullopt, 13, false, "avg cycles",
         "semlock (spread): p50 within 10 counter steps (2.0), so compared on avg cycles, each run's mean over its "
         "operations"},
        {"histograms", 26, 26, true, "trimmed avg cycles",
         "semlock (spread): p50 within 10 counter steps (1.0), so compared on trimmed avg cycles, each run's mean "
         "over its fastest 90 % of operations"},
        {"no step recorded", std::nullopt, std::nullopt, false, "p50 cycles", nullptr},
    };
    const TemporaryDirectory directory;
    for (const auto& c : cases) {
        CompareSettings settings;
        std::vector<std::string> files;
        for (const auto& [name, average, step, within_step] :
             {std::tuple{"base.json", 100, c.base_step, 50}, std::tuple{"new.json", 150, c.new_step, 10}}) {
            std::vector<RunRecord> runs;
            for (int index = 0; index < 9; ++index) {
                // All p50s equal 26, so only the averages, 100 to 102 against 150 to 152, can
                // reveal a change. Without a recorded step the p50 is compared, shows no
                // difference, and the status is 0.
                runs.push_back(run({static_cast<std::uint64_t>(average + index % 3)}, 26));
                if (c.histograms) {
                    // Taking the pairs as cycles and counts, the fastest 90 operations are 50 at 1
                    // and 40 at 26 in base, a mean of about 12.1, and 10 at 1 and 80 at 26 on the
                    // new side, about 23.2. The trimmed mean thus shows a change that the common
                    // p50 of 26 hides.
                    runs.back().histogram = {{1, static_cast<std::uint64_t>(within_step)},
                                             {26, static_cast<std::uint64_t>(100 - within_step)}};
                }
            }
            SuiteReport report;
            // The counter step belongs to the machine and is recorded once per file, not per run.
            // An empty optional leaves it unrecorded.
            report.machine.counter_step_cycles = step;
            report.programs = {program("semlock", "spread", runs)};
            settings.base_paths.push_back(directory.write(name, report_to_json(report)));
        }
        settings.json_path = directory.path("comparison.json");
        settings.drift_percent = 25; // below the change of +50 %
        const Outcome outcome = compare(settings);
        std::ifstream written(settings.json_path);
        const json semlock = json::parse(written)["programs"][0];
        EXPECT_EQ(semlock["figure"], c.figure) << c.name;
        const std::vector<std::string> lines = split_lines(outcome.out);
        ASSERT_GE(lines.size(), 4u) << c.name << ": " << outcome.out;
        EXPECT_TRUE(lines[1].starts_with(std::string("semlock (spread)  ") + c.figure)) << c.name << ": " << lines[1];
        if (c.note) {
            EXPECT_EQ(outcome.status, 1) << c.name;
            EXPECT_EQ(lines[3], c.note) << c.name;
            // Dividing by the new side's step works because in the cases with a note it is
            // recorded and no smaller than the base's. A case with a larger step in base, or none
            // on the new side, would need the larger of the two here.
            EXPECT_NEAR(semlock["p50_counter_steps"].get<double>(), 26.0 / static_cast<double>(*c.new_step), 1e-12)
                << c.name;
        } else {
            EXPECT_EQ(outcome.status, 0) << c.name;
            EXPECT_TRUE(semlock["p50_counter_steps"].is_null()) << c.name;
            EXPECT_EQ(lines[3].find("counter steps"), std::string::npos) << c.name << ": " << lines[3];
        }
    }
}

// With one invocation a side the interval is widened by the drift on both sides: a change is
// called only when the interval lies wholly beyond it, same only when threshold exceeds drift enough.
TEST(JudgeBeyondDrift, CallsAChangeOnlyBeyondTheDrift)
{
    const double infinity = std::numeric_limits<double>::infinity();
    // All figures are fractions, so 0.25 is a drift of 25 %. For \"same\" the widened interval
    // must fit within the threshold: [-0.01, 0.02] with a drift of 0.25 becomes [-0.26, 0.27],
    // which fits ±0.30, while [-0.01, 0.06] becomes [-0.26, 0.31] and does not. An infinite upper
    // end does not prevent \"slower\" as long as the lower end clears the drift.
    const struct {
        double change, low, high, threshold, drift;
        Verdict verdict;
    } cases[] = {
        {0.50, 0.45, 0.55, 0.05, 0.25, Verdict::slower},
        {-0.50, -0.55, -0.45, 0.05, 0.25, Verdict::faster},
        {0.30, 0.25, 0.35, 0.05, 0.25, Verdict::inconclusive}, // touching the drift is not clearing it
        {0.30, 0.26, 0.35, 0.05, 0.25, Verdict::slower},
        {-0.20, -0.22, -0.18, 0.05, 0.25, Verdict::inconclusive}, // clear of 0, within the drift
        {-0.20, -0.22, -0.18, 0.05, 0, Verdict::faster},          // no allowance: the interval alone
        {0.01, -0.01, 0.02, 0.05, 0.25, Verdict::inconclusive},   // no change seen, but drift could hide one
        {0.01, -0.01, 0.02, 0.05, 0, Verdict::same},
        {0.01, -0.01, 0.02, 0.30, 0.25, Verdict::same}, // a threshold wider than drift and interval
        {0.01, -0.01, 0.06, 0.30, 0.25, Verdict::inconclusive},
        {0.90, -infinity, infinity, 0.05, 0, Verdict::inconclusive}, // one run a side
        {infinity, 0.5, infinity, 0.05, 0.25, Verdict::slower},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(judge_beyond_drift(c.change, c.low, c.high, c.threshold, c.drift), c.verdict)
            << c.change << " [" << c.low << ", " << c.high << "] threshold " << c.threshold << " drift " << c.drift;
    }
}

// Two conditions make a change: the interval must be clear of 0 and the change itself beyond the
// threshold, here 0.02. The interval need not clear the threshold: 0.05 with [0.01, 0.09] is
// slower. For \"same\" the whole interval has to lie within the threshold, where touching is
// allowed: [-0.02, 0.02] passes and [-0.019, 0.021] does not. Whatever satisfies neither is
// inconclusive.
TEST(JudgeInterval, CallsAChangeOnlyWhenTheIntervalSettlesIt)
{
    const struct {
        double change, low, high;
        Verdict verdict;
    } cases[] = {
        {0.05, 0.01, 0.09, Verdict::slower},
        {-0.05, -0.09, -0.01, Verdict::faster},
        {0.05, 0.0, 0.09, Verdict::inconclusive},    // touching no change is not clearing it
        {0.015, 0.001, 0.03, Verdict::inconclusive}, // clear of 0 but within the threshold
        {0.0, -0.02, 0.02, Verdict::same},
        {0.01, -0.019, 0.021, Verdict::inconclusive},
        {0.0, -0.5, 0.5, Verdict::inconclusive},
        {0.02, 0.01, 0.03, Verdict::inconclusive}, // a change of the threshold itself is not beyond it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(judge_interval(c.change, c.low, c.high, 0.02), c.verdict)
            << c.change << " [" << c.low << ", " << c.high << "]";
    }
    EXPECT_STREQ(verdict_name(Verdict::inconclusive), "inconclusive");
}

// Each bad file is a valid one with a single thing spoiled, so the message can be traced to that.
// The second file is good throughout, which leaves the base as the only cause of a refusal.
// Messages name the file and, for a wrong value, its place in the document.
TEST(CompareRuns, RefusesWhatItCannotReadWithStatusTwo)
{
    const TemporaryDirectory directory;
    const std::string good = directory.write("good.json", new_file());
    json negative = json::parse(base_file());
    negative["programs"][0]["runs"][1]["results"][0]["average"] = -3;
    json twice = json::parse(base_file());
    // Program 1 is mutexlock (spread); renamed, it collides with program 0, semlock (spread),
    // under the default matching by name and placement.
    twice["programs"][1]["name"] = "semlock";
    json newer = json::parse(base_file());
    // 99 stands for a version beyond those supported. The expected message lists the accepted
    // versions, so it has to be extended along with them.
    newer["schema_version"] = 99;
    json placed_twice = json::parse(base_file());
    placed_twice["programs"][1]["name"] = "semlock";
    // With another placement the two semlock records are distinct by default and clash only when
    // matched by name, which is why this case alone overrides `match`.
    placed_twice["programs"][1]["placement"] = "same";
    const struct {
        std::string base_path;
        std::string message; // after "rtsuite compare: "
        ProgramMatch match = ProgramMatch::name_and_placement;
    } cases[] = {
        {directory.path("missing.json"),
         "cannot read " + directory.path("missing.json") + ": " + std::strerror(ENOENT) + "\n"},
        {directory.path(""), "cannot read " + directory.path("") + ": " + std::strerror(EISDIR) + "\n"},
        {directory.write("text.json", "programs: none"),
         directory.path("text.json") + ": not JSON: [json.exception.parse_error.101]"},
        {directory.write("list.json", "[]"), directory.path("list.json") + ": not a JSON object\n"},
        {directory.write("empty.json", "{}"), directory.path("empty.json") + ": machine: missing\n"},
        {directory.write("negative.json", negative.dump()),
         directory.path("negative.json") + ": programs[0].runs[1].results[0].average: -3 is out of range (0 to "
                                           "18446744073709551615)\n"},
        {directory.write("twice.json", twice.dump()),
         directory.path("twice.json") + ": programs[1]: a second record of semlock (spread)\n"},
        {directory.write("newer.json", newer.dump()),
         directory.path("newer.json") +
             ": schema_version: 99 is not a version this rtsuite reads (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, or none)\n"},
        {directory.write("placed-twice.json", placed_twice.dump()),
         directory.path("placed-twice.json") +
             ": programs[1]: a second record of semlock (same), which --match name cannot tell from the first\n",
         ProgramMatch::name},
    };
    for (const auto& c : cases) {
        CompareSettings settings;
        settings.base_paths = {c.base_path, good};
        settings.match = c.match;
        const Outcome outcome = compare(settings);
        EXPECT_EQ(outcome.status, 2) << c.base_path;
        // Nothing may reach the normal output before a refusal, so that a reader of the table
        // never gets part of one.
        EXPECT_EQ(outcome.out, "") << c.base_path;
        // Only the beginning is compared, because the text that follows the JSON parser's error
        // code is the library's own. Messages ending in a newline in the table are checked to the
        // end of their line.
        EXPECT_TRUE(outcome.err.starts_with("rtsuite compare: " + c.message)) << outcome.err;
    }
}

TEST(CompareRuns, RefusesSettingsOutOfRangeAndAnUnwritableOutput)
{
    const TemporaryDirectory directory;
    CompareSettings settings;
    // Both sides hold the same contents, so no change can interfere; the loops look only at the
    // error text, which has to be empty for accepted settings.
    settings.base_paths = {directory.write("base.json", base_file()), directory.write("new.json", base_file())};
    const struct {
        double alpha;
        const char* err;
    } alphas[] = {
        {0, "rtsuite compare: alpha must lie above 0 and at most 1\n"},
        {1.5, "rtsuite compare: alpha must lie above 0 and at most 1\n"},
        {1, ""},
    };
    for (const auto& c : alphas) {
        // 0 is refused and 1 accepted: the range is open below and closed above.
        settings.alpha = c.alpha;
        EXPECT_EQ(compare(settings).err, c.err) << "alpha " << c.alpha;
    }
    // Restored so that in the next loop only the percentages can cause a refusal. They are
    // restored in their turn before the output path is tested.
    settings.alpha = 0.05;
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        double threshold_percent;
        double drift_percent;
        const char* err;
    } percents[] = {
        {-1, 25, "rtsuite compare: threshold must be 0 % or more\n"},
        {infinity, 25, "rtsuite compare: threshold must be 0 % or more\n"},
        {0, 25, ""},
        {5, -1, "rtsuite compare: drift must be 0 % or more\n"},
        {5, infinity, "rtsuite compare: drift must be 0 % or more\n"},
        {5, 0, ""},
    };
    for (const auto& c : percents) {
        // Each row has at most one value out of range, so the message must name the right one. 0
        // is allowed for both, while infinity is refused although it is above 0.
        settings.threshold_percent = c.threshold_percent;
        settings.drift_percent = c.drift_percent;
        EXPECT_EQ(compare(settings).err, c.err) << "threshold " << c.threshold_percent << ", drift " << c.drift_percent;
    }
    settings.threshold_percent = 5;
    settings.drift_percent = 25;
    // The parent directory does not exist, so opening the output fails with ENOENT. The status
    // must then be 2, whatever the comparison itself found.
    settings.json_path = directory.path("missing/comparison.json");
    const Outcome outcome = compare(settings);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "rtsuite compare: cannot write " + settings.json_path + ": " + std::strerror(ENOENT) + "\n");
}

// `rtsuite compare ARGUMENTS` as main parses it, a refused command line ending as there.
Outcome compare_command_line(std::vector<std::string> arguments)
{
    // The two leading words are inserted before any pointer is taken: growing the vector later
    // could move the strings and leave argv pointing at freed memory. Taking the arguments by
    // value gives this function strings it may modify.
    arguments.insert(arguments.begin(), {"rtsuite", "compare"});
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    CLI::App app;
    CompareSettings settings;
    // The options are bound to `settings` here and filled in by the parse, so it has to outlive
    // the app's parsing and is complete only after it.
    const CLI::App& command = *add_compare_command(app, settings);
    try {
        // take_new_side runs as an argument, hence before the parse: it takes the files after
        // \"--\" out of argv, puts them into settings and returns the count of arguments left for
        // the parser. Being inside the try block, a ParseError from it ends the same way as one
        // from the parser.
        app.parse(take_new_side(command, static_cast<int>(argv.size()), argv.data(), settings), argv.data());
    } catch (const CLI::ParseError& error) {
        std::ostringstream out;
        std::ostringstream err;
        const int status = end_stopped_command_line(app, error, out, err);
        return {status, out.str(), err.str()};
    }
    return compare(settings);
}

// Three invocations a side: semlock 1.5 times slower in every one; sigpong drifts between
// invocations as a whole (2 % within each, 20 % between), which the runs pooled would call a change
// (their interval is [+5.6 %, +17.0 %]). Intervals from Welch's t on the logarithms of the
// invocations' medians, p-values from scipy.stats.mannwhitneyu (semlock's ties: the normal approximation).
TEST(CompareInvocations, JudgesEachProgramByItsInvocations)
{
    const TemporaryDirectory directory;
    // The medians of the three files are 21050, 25100 and 22900, and those of the new side 26050,
    // 23550 and 27100. The sides overlap once files are the units, while the runs inside a file
    // lie close together.
    const std::vector<std::vector<std::uint64_t>> sigpong_base = {
        {21000, 21200, 20900, 21100, 21050}, {25000, 25300, 24900, 25100, 25200}, {22800, 23000, 22900, 23100, 22700}};
    const std::vector<std::vector<std::uint64_t>> sigpong_new = {
        {26000, 26200, 25900, 26100, 26050}, {23500, 23700, 23400, 23600, 23550}, {27000, 27300, 26900, 27100, 27200}};
    std::vector<std::string> base;
    std::vector<std::string> candidate;
    for (size_t i = 0; i < 3; ++i) {
        const std::uint64_t step = i;
        // semlock's file medians work out as 51, 52, 52 against 77, 77, 78. Their medians, 52 and
        // 77, give the +48.1% in the table, and the ties among them are why its p-value is
        // approximated.
        std::vector<ProgramReport> before = {program("semlock", "spread", p50_runs({50 + step, 52, 51 + step})),
                                             program("sigpong", "", p50_runs(sigpong_base[i]))};
        std::vector<ProgramReport> after = {program("semlock", "spread", p50_runs({76 + step, 78, 77 - step})),
                                            program("sigpong", "", p50_runs(sigpong_new[i]))};
        // listst is in two files of the new side only; mutexlock's first file has no distribution,
        // so its side compares on the averages that every file records.
        if (i > 0) {
            after.push_back(program("listst", "", timed_runs({0.84, 0.85, 0.83})));
        }
        std::vector<RunRecord> mutexlock = p50_runs({200, 201, 199});
        if (i == 0) {
            for (RunRecord& record : mutexlock) {
                record.distribution.reset();
            }
        }
        before.push_back(program("mutexlock", "spread", mutexlock));
        after.push_back(program("mutexlock", "spread", p50_runs({199, 200, 201})));
        base.push_back(directory.write("base" + std::to_string(i) + ".json", run_file(before)));
        candidate.push_back(directory.write("new" + std::to_string(i) + ".json", run_file(after)));
    }
    CompareSettings settings;
    settings.base_paths = base;
    settings.new_paths = candidate;
    settings.separated = true;
    settings.json_path = directory.path("comparison.json");
    settings.drift_percent = 0; // the invocations alone
    const Outcome outcome = compare(settings);
    // semlock is called slower at a p-value of 0.0722, above the alpha of 0.05: the verdict rests
    // on the interval and the p-value is only reported.
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    // The runs column counts all runs, but the figures come from three medians a side. sigpong's
    // shift of +2500.0 is the median of the nine differences between file medians, not 26050 -
    // 22900 = 3150. semlock's interval lies around the ratio of geometric means, about 1.497, so
    // the change of +48.1% need not be its middle.
    EXPECT_EQ(
        split_lines(outcome.out),
        (std::vector<std::string>{
            "program             figure      files   runs  base median  new median  change          interval  "
            "p-value    shift  verdict",
            "semlock (spread)    p50 cycles    3/3    9/9         52.0        77.0  +48.1%  [+46.3%, +53.2%]   "
            "0.0722    +26.0  slower",
            "sigpong             p50 cycles    3/3  15/15      22900.0     26050.0  +13.8%   [-7.6%, +33.8%]      "
            "0.2  +2500.0  inconclusive",
            "mutexlock (spread)  avg cycles    3/3    9/9        210.0       210.0   +0.0%    [+0.0%, +0.0%]      "
            "  1     +0.0  same",
            "listst              -             -/2    -/6            -           -       -                 -      "
            "  -        -  only in new",
            "",
            "semlock (spread): 3 and 3 files; with fewer than 5 on a side the U test cannot reliably reach "
            "significance",
            "sigpong: 3 and 3 files; with fewer than 5 on a side the U test cannot reliably reach significance",
            "mutexlock (spread): 3 and 3 files; with fewer than 5 on a side the U test cannot reliably reach "
            "significance",
            "several files on a side for every program: the host's state drifts over minutes, so invocations taken "
            "apart differ by more than each side's spread shows, and a change is called only when its interval lies "
            "beyond ±0 % (--drift), and is inconclusive within that",
        }))
        << outcome.out;
    std::ifstream written(settings.json_path);
    const json document = json::parse(written);
    // The single \"base\" and \"new\" keys would be ambiguous with several files, so they are left
    // out and the lists alone name the files.
    EXPECT_FALSE(document.contains("base")) << document.dump();
    EXPECT_FALSE(document.contains("new")) << document.dump();
    EXPECT_EQ(document["base_files"], json(base));
    EXPECT_EQ(document["new_files"], json(candidate));
    const json& semlock = document["programs"][0];
    EXPECT_EQ(semlock["base_invocations"], 3);
    EXPECT_EQ(semlock["new_runs"], 9);
    EXPECT_EQ(semlock["drift_percent"], 0.0);
    EXPECT_EQ(document["not_compared"][0]["new_invocations"], 2);
}

// Every program's verdict takes the drift allowance; the notes say which were judged on their runs
// (one file on a side) and which on their invocations. semlock and mutexlock record the same runs,
// but mutexlock has one file with counted runs on the new side; with a threshold below the
// allowance neither can be called the same.
TEST(CompareInvocations, OneInvocationOnASideTakesTheDriftAllowance)
{
    const TemporaryDirectory directory;
    // semring is recorded in this file and in c.json only, with one run each. That gives it one
    // invocation a side and no spread to estimate an interval from.
    const std::string a = directory.write("a.json", run_file({program("semlock", "", p50_runs({50, 51, 52})),
                                                              program("mutexlock", "", p50_runs({50, 51, 52})),
                                                              program("semring", "", p50_runs({9000}))}));
    const std::string b = directory.write("b.json", run_file({program("semlock", "", p50_runs({50, 52, 51})),
                                                              program("mutexlock", "", p50_runs({50, 52, 51}))}));
    const std::string c = directory.write("c.json", run_file({program("semlock", "", p50_runs({51, 50, 52})),
                                                              program("mutexlock", "", p50_runs({51, 50, 52})),
                                                              program("semring", "", p50_runs({9100}))}));
    // Every run of mutexlock failed in d.json, so it is not an invocation of it.
    const std::string d = directory.write(
        "d.json",
        run_file({program("semlock", "", p50_runs({52, 51, 50})),
                  program("mutexlock", "", {run({90}, 90, {}, "exit status 1"), run({90}, 90, {}, "exit status 1")})}));
    CompareSettings settings;
    settings.base_paths = {a, b};
    settings.new_paths = {c, d};
    settings.separated = true;
    settings.drift_percent = 25;
    settings.json_path = directory.path("comparison.json");
    const Outcome outcome = compare(settings);
    // Nothing here is slower: the files' p50 medians for semlock are all 51, mutexlock's runs hold
    // the same values on both sides, and semring has no finite interval. Inconclusive verdicts
    // leave the status at 0.
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // JSON has no infinity: semring's unbounded interval is null on both sides.
    std::ifstream written(settings.json_path);
    const json semring = json::parse(written)["programs"][2];
    EXPECT_EQ(semring["name"], "semring");
    EXPECT_TRUE(semring["interval"]["low"].is_null()) << semring.dump();
    EXPECT_TRUE(semring["interval"]["high"].is_null()) << semring.dump();
    const std::vector<std::string> lines = split_lines(outcome.out);
    // Header, three rows, a blank line, a note on units for each of the three programs, then the
    // two drift notes at 8 and 9, whose text is checked below.
    ASSERT_EQ(lines.size(), 10u) << outcome.out;
    EXPECT_TRUE(lines[1].starts_with("semlock    p50 cycles    2/2   6/6")) << lines[1];
    EXPECT_TRUE(lines[1].ends_with("  inconclusive")) << lines[1];
    // Runs of 6/3 show that d.json adds neither a file nor a run. With one invocation left on the
    // new side, mutexlock's runs are pooled and give a real interval, where semlock compares two
    // file medians a side.
    EXPECT_TRUE(lines[2].starts_with("mutexlock  p50 cycles    2/1   6/3")) << lines[2];
    EXPECT_NE(lines[2].find("[-3.8%, +3.9%]"), std::string::npos) << lines[2];
    EXPECT_TRUE(lines[2].ends_with("  inconclusive")) << lines[2];
    EXPECT_TRUE(lines[3].starts_with("semring    p50 cycles    1/1   1/1")) << lines[3];
    EXPECT_NE(lines[3].find("[-inf, +inf]"), std::string::npos) << lines[3];
    EXPECT_TRUE(lines[3].ends_with("  inconclusive")) << lines[3];
    EXPECT_EQ(lines[8], "one file on a side for mutexlock, semring: its runs cannot show how far invocations "
                        "drift apart, so a change is called only when its interval lies beyond ±25 % (--drift), "
                        "and is inconclusive within that");
    EXPECT_EQ(lines[9], "several files on a side for semlock: the host's state drifts over minutes, so invocations "
                        "taken apart differ by more than each side's spread shows, and a change is called only when "
                        "its interval lies beyond ±25 % (--drift), and is inconclusive within that");
}

TEST(CompareInvocations, ReadsBothFormsOfTheCommandLine)
{
    const TemporaryDirectory directory;
    const std::string base = directory.write("base.json", base_file());
    const std::string candidate = directory.write("new.json", new_file());
    const std::string session = directory.write("ab.json", session_file());
    const std::string json_path = directory.path("comparison.json");
    // An empty base_files together with a status other than 2 marks the A/B session case, which
    // has other output and no JSON. Among the mixed argument orders, --drift=0 carries its value
    // and --markdown takes none, so the file after it still belongs to the new side. The
    // not_compared counts concern semring: two unmatched placements for a plain pair, one if the
    // new side also holds the base file, none if both sides hold both files or matching is by
    // name.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::vector<std::string> base_files; // when it compared two sides
        std::vector<std::string> new_files;
        std::string err;                          // when it refused, after "rtsuite compare: "
        std::optional<double> drift_percent = {}; // the allowance it took, where it matters
        std::optional<size_t> not_compared = {};  // the programs at a placement of one side only
    } cases[] = {
        {{base, candidate, "--drift", "25", "--json", json_path}, 1, {base}, {candidate}, "", {}, 2},
        {{"--json", json_path, "--drift", "25", base, "--", candidate}, 1, {base}, {candidate}, "", {}, 2},
        {{base, candidate, "--match", "name", "--drift", "25", "--json", json_path}, 1, {base}, {candidate}, "", {}, 0},
        {{base, candidate, "--drift", "0", "--json", json_path, "--", candidate, base, candidate},
         0,
         {base, candidate},
         {candidate, base, candidate},
         ""},
        // After "--" an option is still read as one, with its values, and never taken for a file.
        {{base, "--", candidate, "--json", json_path, "--drift", "25"}, 1, {base}, {candidate}, ""},
        {{base, candidate, "--", candidate, base, candidate, "--drift", "0", "--json", json_path},
         0,
         {base, candidate},
         {candidate, base, candidate},
         "",
         0},
        {{base, "--", candidate, base, "--drift", "0", "--json", json_path}, 1, {base}, {candidate, base}, "", {}, 1},
        {{base, candidate, "--", candidate, base, "--drift=0", "--markdown", candidate, "--json", json_path},
         0,
         {base, candidate},
         {candidate, base, candidate},
         "",
         0},
        {{base, "--", candidate, "--drfit", "0"}, 2, {}, {}, "unknown option --drfit; did you mean --drift?\n"},
        {{base, candidate, "--drift", "abc"}, 2, {}, {}, "--drift: abc is not a number\n"},
        {{base, candidate, "--match", "both"}, 2, {}, {}, "--match: both not in {placement,name}\n"},
        {{base, "--", candidate, "--alpha"}, 2, {}, {}, "--alpha: 1 required FLOAT:a number missing\n"},
        {{base, "--"}, 2, {}, {}, "files: no new file after --\n"},
        {{"--", candidate}, 2, {}, {}, "files: no base file before --\n"},
        // One file alone is an A/B session's, and such a file is taken alone.
        {{base}, 2, {}, {}, base + ": not an A/B session's file (rtsuite ab --json); "},
        {{session}, 1, {}, {}, ""},
        {{session, "--json", json_path}, 2, {}, {}, "--json: takes run files, not an A/B session's\n"},
        {{session, candidate}, 2, {}, {}, session + ": an A/B session's file, which compare takes alone\n"},
        {{base, "--", candidate, session}, 2, {}, {}, session + ": an A/B session's file, which compare takes alone\n"},
        {{base, candidate, base},
         2,
         {},
         {},
         "files: 3 given; one A/B session's, two run files, or the base side's files, --, and the new side's\n"},
        {{}, 2, {}, {}, "files: 0 given; "},
    };
    for (const auto& c : cases) {
        // Without this a case that failed to write its comparison would be checked against the
        // file of the case before. Removing a file that does not exist is not an error.
        std::filesystem::remove(json_path);
        const Outcome outcome = compare_command_line(c.arguments);
        const std::string name = testing::PrintToString(c.arguments);
        EXPECT_EQ(outcome.status, c.status) << name << outcome.err;
        // A refused command line has written no comparison, so the checks below would have nothing
        // to read.
        if (c.status == 2) {
            EXPECT_TRUE(outcome.err.starts_with("rtsuite compare: " + c.err)) << name << ": " << outcome.err;
            continue;
        }
        if (c.base_files.empty()) {
            EXPECT_TRUE(outcome.out.starts_with("program  figure      pairs")) << name << ": " << outcome.out;
            continue;
        }
        std::ifstream written(json_path);
        const json document = json::parse(written);
        EXPECT_EQ(document["base_files"], json(c.base_files)) << name;
        EXPECT_EQ(document["new_files"], json(c.new_files)) << name;
        // Only the two-file form names its one file a side as base and new.
        const bool two_files = c.base_files.size() == 1 && c.new_files.size() == 1;
        EXPECT_EQ(document.contains("base"), two_files) << name;
        EXPECT_EQ(document.contains("new"), two_files) << name;
        if (two_files) {
            EXPECT_EQ(document["base"], c.base_files.front()) << name;
            EXPECT_EQ(document["new"], c.new_files.front()) << name;
        }
        // Checked only in the cases that set it; an unset optional means the count is not part of
        // what that case tests.
        if (c.not_compared) {
            EXPECT_EQ(document["not_compared"].size(), *c.not_compared) << name;
        }
        if (c.drift_percent) {
            for (const json& program : document["programs"]) {
                EXPECT_EQ(program["drift_percent"], *c.drift_percent) << name << ": " << program["name"];
            }
        }
    }
    // A command other than compare keeps its "--".
    std::vector<std::string> run = {"rtsuite", "run", "--", "semlock"};
    std::vector<char*> argv = {run[0].data(), run[1].data(), run[2].data(), run[3].data()};
    CLI::App app;
    CompareSettings untouched;
    // A count of 4 means that no argument was taken out, and `separated` staying false that
    // nothing was recorded as a new side.
    EXPECT_EQ(take_new_side(*add_compare_command(app, untouched), 4, argv.data(), untouched), 4);
    EXPECT_FALSE(untouched.separated);
}

} // namespace
