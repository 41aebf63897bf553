// rtsuite report as a user starts it, over run files written here for machines of our own making:
// the table of programs by machines, its pooling, ratios and marks, and its refusals.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "file_tree.h"
#include "program_run.h"
#include "run_file.h"
#include "text_file.h"

namespace {

// A machine as its run file records it, its counter at 1 GHz so that a cycle is a nanosecond.
SuiteReport machine_file(std::optional<std::string> label, const std::string& host, const std::string& kernel,
                         bool preempt_rt)
{
    SuiteReport file;
    file.label = std::move(label);
    file.machine.host_name = host;
    file.machine.cpu_model = "Cortex-A72";
    file.machine.cores = 4;
    file.machine.kernel = kernel;
    file.machine.architecture = "aarch64";
    file.machine.cycles_per_second = 1000000000;
    MachineCheck check;
    check.preempt_rt = preempt_rt;
    check.cpus_used = {1, 2, 3};
    check.frequency_governors = {"performance"};
    file.machine.check = check;
    file.settings = RunSettings{};
    file.all_succeeded = true;
    return file;
}

// A program whose runs pooled every operation into these figures.
ProgramReport distributed(const std::string& name, std::uint64_t p50, std::uint64_t p99, std::uint64_t max)
{
    ProgramReport program;
    program.name = name;
    DistributionSummary distribution;
    distribution.count = 1000;
    distribution.p50 = p50;
    distribution.p99 = p99;
    distribution.max = max;
    program.aggregate.distribution = distribution;
    return program;
}

// A program measured without -H: its result lines' average alone.
ProgramReport averaged(const std::string& name, double ns)
{
    ProgramReport program;
    program.name = name;
    program.aggregate.cycles_per_op = Spread{ns, ns, ns};
    program.aggregate.ns_per_op = Spread{ns, ns, ns};
    return program;
}

// A program one of whose runs failed, which fails its file.
ProgramReport failed(const std::string& name)
{
    ProgramReport program;
    program.name = name;
    RunRecord run;
    run.failure = "exit status 1";
    program.runs = {run};
    return program;
}

class FleetReport : public testing::Test {
protected:
    // The files written under the tree, their paths in order.
    std::vector<std::string> write(const std::vector<SuiteReport>& files)
    {
        std::vector<std::string> paths;
        for (const SuiteReport& file : files) {
            const std::string name = "run" + std::to_string(paths.size() + 1) + ".json";
            tree.write(name, report_to_json(file));
            paths.push_back(tree.root() + name);
        }
        return paths;
    }

    // rtsuite report of the paths with the options after them.
    ProgramRun report(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {program_path("rtsuite"), "report"});
        return run_program(arguments);
    }

    // Three invocations of board-a, one of an unlabelled machine, one of board-c whose sigpong failed.
    std::vector<std::string> fleet()
    {
        std::vector<SuiteReport> files;
        for (const auto& [p50, p99, max] : {std::tuple{100, 200, 900}, {120, 260, 700}, {110, 230, 800}}) {
            SuiteReport a = machine_file("board-a", "pi-1", "6.1.0-rt7", true);
            a.programs = {distributed("semlock", p50, p99, max), averaged("mutexlock", 40)};
            files.push_back(a);
        }
        SuiteReport b = machine_file(std::nullopt, "vm", "6.1.0", false);
        b.machine.check->hypervisor = true;
        b.machine.check->hypervisor_name = "KVM";
        b.machine.check->frequency_governors.clear();
        b.settings->placement = Placement::same;
        b.programs = {distributed("semlock", 55, 90, 400), averaged("mutexlock", 50)};
        files.push_back(b);
        SuiteReport c = machine_file("board-c", "pi-2", "6.6.0", false);
        c.programs = {distributed("semlock", 1100, 2300, 8000), failed("sigpong")};
        c.all_succeeded = false;
        files.push_back(c);
        return write(files);
    }

    FileTree tree;
};

const std::string machines = "board-a: aarch64, Cortex-A72 (4 processors), kernel 6.1.0-rt7, PREEMPT_RT, placement "
                             "each program's own on 1-3, governor performance, no hypervisor; 3 invocations\n"
                             "vm 6.1.0: aarch64, Cortex-A72 (4 processors), kernel 6.1.0, without PREEMPT_RT, "
                             "placement same on 1-3, no cpufreq governor, under a hypervisor (KVM); 1 invocation\n"
                             "board-c: aarch64, Cortex-A72 (4 processors), kernel 6.6.0, without PREEMPT_RT, "
                             "placement each program's own on 1-3, governor performance, no hypervisor; 1 invocation\n";

// The notes under the table, with the baseline named.
std::string notes(const std::string& baseline)
{
    return "each cell: p50 / p99 / max in ns of every operation pooled, or the table's ns/op figure (avg, eval) "
           "where the runs have no distribution; each the median over the machine's invocations, their number in "
           "brackets\n"
           "x: the ratio of the first figure to " +
           baseline +
           "'s (the baseline); *: the lowest of its row\n"
           "no verdict between machines: their runs differ in more than the machine; to judge a change on one "
           "machine, use rtsuite compare BASE NEW and its --drift allowance\n";
}

// board-a's three invocations pool to the median of each figure (110 / 230 / 800); the lowest
// figure of each row is marked and every other has its ratio to the baseline's; a program that
// failed on a machine is FAILED there, and fails the command; one that a machine did not run is "-".
TEST_F(FleetReport, OneTableOfProgramsByMachinesWithRatiosToTheBaseline)
{
    const std::vector<std::string> paths = fleet();
    const struct {
        std::vector<std::string> options;
        std::string table;
        std::string baseline;
    } cases[] = {
        {{},
         "program                board-a                       vm 6.1.0                        board-c\n"
         "semlock    110 / 230 / 800 (3)  55.0 / 90.0 / 400 (1) x0.50 *  1100 / 2300 / 8000 (1) x10.00\n"
         "mutexlock       40.0 avg (3) *             50.0 avg (1) x1.25                              -\n"
         "sigpong                      -                              -                     FAILED (1)\n",
         "board-a"},
        {{"--baseline", "vm 6.1.0"},
         "program                      board-a                 vm 6.1.0                        board-c\n"
         "semlock    110 / 230 / 800 (3) x2.00  55.0 / 90.0 / 400 (1) *  1100 / 2300 / 8000 (1) x20.00\n"
         "mutexlock       40.0 avg (3) x0.80 *             50.0 avg (1)                              -\n"
         "sigpong                            -                        -                     FAILED (1)\n",
         "vm 6.1.0"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = paths;
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProgramRun run = report(arguments);
        EXPECT_EQ(run.exit_status, 1) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, machines + c.table + notes(c.baseline)) << testing::PrintToString(c.options);
    }
}

// The Markdown holds the same report, the descriptions and notes as lists; the SVG a bar per cell
// with a figure, a p99 tick per cell with a distribution, and each cell's text.
TEST_F(FleetReport, WritesTheSameReportInMarkdownAndSvg)
{
    std::vector<std::string> arguments = fleet();
    const std::string markdown = tree.root() + "fleet.md";
    const std::string svg = tree.root() + "fleet.svg";
    arguments.insert(arguments.end(), {"--markdown", markdown, "--svg", svg});
    const ProgramRun run = report(arguments);
    EXPECT_EQ(run.exit_status, 1) << run.err;
    std::string listed_machines;
    for (const std::string& line : split_lines(machines)) {
        listed_machines += "- " + line + "\n";
    }
    std::string listed_notes;
    for (const std::string& line : split_lines(notes("board-a"))) {
        listed_notes += "- " + line + "\n";
    }
    EXPECT_EQ(read_text_file(markdown),
              listed_machines +
                  "\n"
                  "| program | board-a | vm 6.1.0 | board-c |\n"
                  "| --- | ---: | ---: | ---: |\n"
                  "| semlock | 110 / 230 / 800 (3) | 55.0 / 90.0 / 400 (1) x0.50 * | 1100 / 2300 / 8000 (1) x10.00 |\n"
                  "| mutexlock | 40.0 avg (3) * | 50.0 avg (1) x1.25 | - |\n"
                  "| sigpong | - | - | FAILED (1) |\n"
                  "\n" +
                  listed_notes);
    const struct {
        std::string xpath;
        std::string count;
    } counted[] = {
        {"count(//*[local-name()='rect'][@class='bar'])", "5"},
        {"count(//*[local-name()='line'][@class='p99'])", "3"},
        {"count(//*[local-name()='text'][.='FAILED (1)'])", "1"},
        {"count(//*[local-name()='text'][.='55.0 / 90.0 / 400 (1) x0.50 *'])", "1"},
        {"count(//*[local-name()='text'][@class='machine'])", "3"},
    };
    for (const auto& c : counted) {
        const ProgramRun chart = run_program({"/usr/bin/xmllint", "--xpath", c.xpath, svg});
        EXPECT_EQ(chart.exit_status, 0) << chart.err;
        EXPECT_EQ(chart.out, c.count + "\n") << c.xpath;
    }
}

// Without a failed program the command succeeds; one machine's files alone mark nothing.
TEST_F(FleetReport, SucceedsWhenNoProgramFailed)
{
    const std::vector<std::string> paths = fleet();
    const ProgramRun run = report({paths[0], paths[1]});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(run.out.find("semlock    110 / 230 / 800 (2)\n"), std::string::npos) << run.out;
}

// A command line it cannot take, a file it cannot read or that is not one machine's run, and a
// baseline that names no machine end it with status 2 and nothing on standard output.
TEST_F(FleetReport, RefusesWhatItCannotReportWithStatusTwo)
{
    const std::vector<std::string> paths = fleet();
    tree.write("not.json", "not json");
    SuiteReport session = machine_file("board-a", "pi-1", "6.1.0", true);
    session.session = SessionSettings{};
    tree.write("ab.json", report_to_json(session));
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{}, "rtsuite report: FILE is required\n"},
        {{paths[0], "--baseline"}, "rtsuite report: --baseline: 1 required TEXT missing\n"},
        {{paths[0], "--baseline", "board-b"},
         "rtsuite report: --baseline board-b: no machine of that name among the files (board-a)\n"},
        {{paths[0], "--svg", "/nonexistent/fleet.svg"},
         "rtsuite report: cannot write /nonexistent/fleet.svg: No such file or directory\n"},
        {{paths[0], "--markdown", "/nonexistent/fleet.md"},
         "rtsuite report: cannot write /nonexistent/fleet.md: No such file or directory\n"},
        {{paths[0], "/nonexistent/run.json"},
         "rtsuite report: cannot read /nonexistent/run.json: No such file or directory\n"},
        {{tree.root() + "not.json"},
         "rtsuite report: " + tree.root() +
             "not.json: not JSON: [json.exception.parse_error.101] parse error at line 1, column 2: syntax error "
             "while parsing value - invalid literal; last read: 'no'\n"},
        {{paths[0], tree.root() + "ab.json"},
         "rtsuite report: " + tree.root() + "ab.json: an A/B session's file, whose two sides ran on one machine "
             "(rtsuite compare " + tree.root() + "ab.json judges them)\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = report(c.arguments);
        EXPECT_EQ(run.exit_status, 2) << testing::PrintToString(c.arguments);
        EXPECT_EQ(run.out, "") << testing::PrintToString(c.arguments);
        EXPECT_EQ(run.err, c.err) << testing::PrintToString(c.arguments);
    }
}

} // namespace
