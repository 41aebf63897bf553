// Processor lists, the SMT topology from sysfs, and the runner's choice of processors per placement.
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cpu_list.h"
#include "cpu_placement.h"
#include "cpu_topology.h"
#include "file_tree.h"
#include "processor_placement.h"
#include "program_run.h"
#include "warning_lines.h"

namespace {

// Both ends are included, so range(0, 7) gives eight processors. A last below first gives an empty
// list.
std::vector<int> range(int first, int last)
{
    std::vector<int> cpus;
    for (int cpu = first; cpu <= last; ++cpu) {
        cpus.push_back(cpu);
    }
    return cpus;
}

// The syntax check covers the parsed numbers as well as the accepted forms: the result is
// ascending and free of duplicates whatever the order of the items, so "3,1,2,1,2-3" reads as 1,
// 2, 3.
TEST(CpuList, ReadsTasksetsSyntax)
{
    // A stride counts from the start of its range and the end is included only when a step lands
    // on it: "0-10:2" reaches 10, while "0-10:3" stops at 9. The stride 4000000000 does not fit a
    // signed 32-bit integer, so stepping from 0 must end the range instead of wrapping round to
    // another processor.
    const struct {
        const char* text;
        std::vector<int> cpus;
    } cases[] = {
        {"0", {0}},
        {"0-3,8,10-14", {0, 1, 2, 3, 8, 10, 11, 12, 13, 14}},
        {"0-10:2", {0, 2, 4, 6, 8, 10}},
        {"0-10:3", {0, 3, 6, 9}},
        {"0-3:5", {0}},
        {"5-5", {5}},
        {"3,1,2,1,2-3", {1, 2, 3}},
        {"007", {7}},
        {"1023", {1023}},
        {"0-1023:4000000000", {0}},
    };
    for (const auto& c : cases) {
        const CpuListParse parsed = parse_cpu_list(c.text);
        EXPECT_EQ(parsed.error, "") << c.text;
        EXPECT_EQ(parsed.cpus, c.cpus) << c.text;
    }
}

// The message quotes just the item at fault, not the whole list: "0,x" is refused for "x". Numbers
// too large for 32 bits, such as 99999999999, must get the same answer as 1024 and not wrap into
// the valid range.
TEST(CpuList, RefusesMalformedTextWithTheReason)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "empty processor list"},
        {"0-3,", "empty item in the processor list"},
        {",1", "empty item in the processor list"},
        {"1,,2", "empty item in the processor list"},
        {"3-1", "\"3-1\" runs backwards"},
        {"1-3:0", "\"1-3:0\" has stride 0"},
        {"2:2", "\"2:2\": a stride needs a range (N-M:S)"},
        {"1024", "\"1024\" goes beyond processor 1023, the last an affinity mask holds"},
        {"0-99999999999", "\"0-99999999999\" goes beyond processor 1023, the last an affinity mask holds"},
        {" 1", "\" 1\" is not a processor number, N-M or N-M:S"},
        {"1 ", "\"1 \" is not a processor number, N-M or N-M:S"},
        {"-1", "\"-1\" is not a processor number, N-M or N-M:S"},
        {"+1", "\"+1\" is not a processor number, N-M or N-M:S"},
        {"0x3", "\"0x3\" is not a processor number, N-M or N-M:S"},
        {"1-", "\"1-\" is not a processor number, N-M or N-M:S"},
        {"1-3:", "\"1-3:\" is not a processor number, N-M or N-M:S"},
        {"1-2-3", "\"1-2-3\" is not a processor number, N-M or N-M:S"},
        {"1-3:2:1", "\"1-3:2:1\" is not a processor number, N-M or N-M:S"},
        {"0,x", "\"x\" is not a processor number, N-M or N-M:S"},
    };
    for (const auto& c : cases) {
        const CpuListParse parsed = parse_cpu_list(c.text);
        EXPECT_EQ(parsed.error, c.error) << '"' << c.text << '"';
        // A refusal leaves no processors behind, even where earlier items were good, as the 0-3 of
        // "0-3,". A caller therefore can't run on part of a list.
        EXPECT_TRUE(parsed.cpus.empty()) << '"' << c.text << '"';
    }
}

// A hyphen is used from three consecutive processors on, and two stay separated by a comma, hence
// 5,6 beside 9-12. Strides are not written: 0, 2, 4 comes out as "0,2,4".
TEST(CpuList, FormatsRunsAsTasksetDoesAndReadsBack)
{
    const struct {
        std::vector<int> cpus;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{5}, "5"},
        {{2, 3}, "2,3"},
        {{0, 1, 2}, "0-2"},
        {{0, 1, 2, 3, 8, 10, 11, 12, 13, 14}, "0-3,8,10-14"},
        {{0, 2, 4}, "0,2,4"},
        {{1, 2, 3, 5, 6, 9, 10, 11, 12}, "1-3,5,6,9-12"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_cpu_list(c.cpus), c.text);
        // The empty list formats as "", which parse_cpu_list refuses, so it has no round trip to
        // check.
        if (!c.cpus.empty()) {
            EXPECT_EQ(parse_cpu_list(format_cpu_list(c.cpus)).cpus, c.cpus) << c.text;
        }
    }
}

TEST(SmtSiblings, ReadFromSysfsAndAloneWhereTheListIsMissingOrBroken)
{
    // The tree takes the place of the root directory, which is why the paths below have no leading
    // slash.
    const FileTree tree;
    const std::string topology = "sys/devices/system/cpu/cpu";
    tree.write(topology + "0/topology/thread_siblings_list", "0,4\n");
    tree.write(topology + "1/topology/thread_siblings_list", "1-2\n");
    // Text that is no processor list must have the same effect as the missing file of cpu2: the
    // processor counts as alone on its core, and the others are still read.
    tree.write(topology + "3/topology/thread_siblings_list", "three\n");
    tree.write(topology + "4/topology/thread_siblings_list", "0,4\n");
    const SmtSiblings siblings = read_smt_siblings(tree.root(), {0, 1, 2, 3, 4});
    EXPECT_EQ(siblings, (SmtSiblings{{0, {0, 4}}, {1, {1, 2}}, {2, {2}}, {3, {3}}, {4, {0, 4}}}));
    // cpu2's own list is missing, but cpu1's names it.
    EXPECT_TRUE(are_smt_siblings(siblings, 2, 1));
    EXPECT_TRUE(are_smt_siblings(siblings, 0, 4));
    // A processor is not its own sibling, although its own list names it.
    EXPECT_FALSE(are_smt_siblings(siblings, 0, 0));
    EXPECT_FALSE(are_smt_siblings(siblings, 0, 1));
    // Processors without an entry in the map have no siblings, and asking about them is no error.
    EXPECT_FALSE(are_smt_siblings(siblings, 7, 8));
}

// Eight processors on four cores, the way Intel numbers them (0 and 4 share a core) and the
// way AMD does (0 and 1 share a core).
const SmtSiblings intel_pairs{{0, {0, 4}}, {1, {1, 5}}, {2, {2, 6}}, {3, {3, 7}},
                              {4, {0, 4}}, {5, {1, 5}}, {6, {2, 6}}, {7, {3, 7}}};
const SmtSiblings amd_pairs{{0, {0, 1}}, {1, {0, 1}}, {2, {2, 3}}, {3, {2, 3}},
                            {4, {4, 5}}, {5, {4, 5}}, {6, {6, 7}}, {7, {6, 7}}};
// With an empty map no two processors are siblings, so each counts as a core of its own.
const SmtSiblings no_smt{};

// One call of choose_cpus with its expected answer.
struct ChoiceCase {
    const char* what;
    std::vector<int> allowed;
    const SmtSiblings* siblings;
    Placement placement;
    int threads;
    // Ascending, not in the order of preference: with eight threads processor 0 is the last
    // resort, yet the list reads 0 to 7.
    std::vector<int> cpus;
    // Expected only under spread, when threads outnumber the chosen processors. Two threads on the
    // one processor of same or free don't count as wrapping.
    bool wraps_around;
    // Also a matter of spread alone: free on the adjacent pairs may use both 2 and 3, which share
    // a core, and still expects false.
    bool shares_core;
    bool uses_processor_0;
};

// Spread takes one processor per core first, then siblings, and processor 0 last. On the Intel
// pairs, four threads get 1, 2, 3 and then 4, which covers the core of 0 without using 0; threads
// five and six get 5 and 6, the siblings of 1 and 2. On the AMD pairs, 1 already covers the core
// of 0, and 3 and 5 are passed over as siblings of 2 and 4, leaving 1, 2, 4, 6.
const ChoiceCase choice_cases[] = {
    {"SMT pairs: one core each, not processor 0",
     range(0, 7),
     &intel_pairs,
     Placement::spread,
     2,
     {1, 2},
     false,
     false,
     false},
    {"SMT pairs: every core before a sibling; 0's sibling is fine",
     range(0, 7),
     &intel_pairs,
     Placement::spread,
     4,
     {1, 2, 3, 4},
     false,
     false,
     false},
    {"SMT pairs: siblings once the cores are taken", range(0, 7), &intel_pairs, Placement::spread, 6, range(1, 6),
     false, true, false},
    {"SMT pairs: processor 0 only after every sibling", range(0, 7), &intel_pairs, Placement::spread, 8, range(0, 7),
     false, true, true},
    {"SMT pairs: more threads than processors wrap", range(0, 7), &intel_pairs, Placement::spread, 9, range(0, 7), true,
     true, true},
    {"adjacent SMT pairs: one core each",
     range(0, 7),
     &amd_pairs,
     Placement::spread,
     4,
     {1, 2, 4, 6},
     false,
     false,
     false},
    {"adjacent SMT pairs: same", range(0, 7), &amd_pairs, Placement::same, 2, {1}, false, false, false},
    {"adjacent SMT pairs: free leaves out processor 0 only", range(0, 7), &amd_pairs, Placement::free, 2, range(1, 7),
     false, false, false},
    {"siblings unavoidable", {2, 3}, &amd_pairs, Placement::spread, 2, {2, 3}, false, true, false},
    {"siblings unavoidable: same", {2, 3}, &amd_pairs, Placement::same, 2, {2}, false, false, false},
    {"one processor: same", {5}, &no_smt, Placement::same, 2, {5}, false, false, false},
    {"one processor: spread wraps", {5}, &no_smt, Placement::spread, 2, {5}, true, false, false},
    {"one processor: free", {5}, &no_smt, Placement::free, 2, {5}, false, false, false},
    {"processor 0 only: same", {0}, &no_smt, Placement::same, 2, {0}, false, false, true},
    {"processor 0 only: spread", {0}, &no_smt, Placement::spread, 2, {0}, true, false, true},
    {"processor 0 only: free", {0}, &no_smt, Placement::free, 2, {0}, false, false, true},
    {"2 processors as on CI: same", {0, 1}, &no_smt, Placement::same, 2, {1}, false, false, false},
    {"2 processors as on CI: spread needs 0", {0, 1}, &no_smt, Placement::spread, 2, {0, 1}, false, false, true},
    {"2 processors as on CI: spread of 4 threads", {0, 1}, &no_smt, Placement::spread, 4, {0, 1}, true, false, true},
    {"2 processors as on CI: free", {0, 1}, &no_smt, Placement::free, 2, {1}, false, false, false},
    {"2 sibling processors as on CI", {0, 1}, &amd_pairs, Placement::spread, 2, {0, 1}, false, true, true},
    {"a list without 0: lowest first", {4, 5, 6}, &no_smt, Placement::spread, 2, {4, 5}, false, false, false},
};

TEST(ChooseCpus, FollowsThePlacementAndAvoidsProcessor0AndSiblings)
{
    for (const ChoiceCase& c : choice_cases) {
        const CpuChoice choice = choose_cpus(c.placement, c.allowed, *c.siblings, c.threads);
        EXPECT_EQ(choice.cpus, c.cpus) << c.what;
        // Binding follows from the placement alone, so the table has no column for it.
        EXPECT_EQ(choice.bind_each_thread, c.placement == Placement::spread) << c.what;
        EXPECT_EQ(choice.wraps_around, c.wraps_around) << c.what;
        EXPECT_EQ(choice.shares_core, c.shares_core) << c.what;
        EXPECT_EQ(choice.uses_processor_0, c.uses_processor_0) << c.what;
    }
}

TEST(ChooseCpus, SaysWhereTheProcessorsFallShortOfThePlacement)
{
    const CpuChoice quiet = choose_cpus(Placement::spread, range(0, 7), intel_pairs, 2);
    EXPECT_TRUE(placement_warnings("semlock", quiet, 2).empty());
    // Four threads on two sibling processors, one of them processor 0, raise all three conditions
    // at once. The comparison below fixes the order of the warnings as well as their wording.
    const CpuChoice crowded = choose_cpus(Placement::spread, {0, 1}, amd_pairs, 4);
    EXPECT_EQ(
        placement_warnings("semring", crowded, 4),
        (std::vector<std::string>{
            "warning: semring had 4 measuring threads on processors 0,1, so they shared processors and its figures "
            "include switches between them.",
            "warning: semring ran on processors 0,1, which include SMT siblings, so its threads shared a core's "
            "execution units and its operations ran slower than on separate cores.",
            "warning: semring ran on processor 0, where interrupts and housekeeping land, so some of its operations "
            "are longer."}));
}

TEST(PlacementName, ReadsBackEveryName)
{
    for (const Placement placement : {Placement::same, Placement::spread, Placement::free}) {
        EXPECT_EQ(placement_from_name(placement_name(placement)), placement) << placement_name(placement);
    }
    // Names must match in full; a valid name with a letter added is refused.
    EXPECT_EQ(placement_from_name("spreads"), std::nullopt);
    EXPECT_EQ(placement_from_name(""), std::nullopt);
}

TEST(AllowedProcessors, AreTheMaskThisProcessRunsUnder)
{
    const std::vector<int> own = allowed_processors();
    // An assertion that ends the test, because back() on an empty vector is undefined.
    ASSERT_FALSE(own.empty());
    const int last = own.back();
    // The mask is narrowed in a child so that the test process keeps its own for the tests that
    // follow. The processor comes from the present mask, since the kernel refuses a mask without
    // any permitted processor.
    const ProgramRun run = run_in_child([last] {
        cpu_set_t mask;
        CPU_ZERO(&mask);
        CPU_SET(last, &mask);
        // Status 2 tells a failed call apart from a wrong answer, which gives 1. _exit leaves
        // without flushing the output buffers or running the exit handlers inherited from the
        // parent.
        if (sched_setaffinity(0, sizeof mask, &mask) != 0) {
            _exit(2);
        }
        _exit(allowed_processors() == std::vector<int>{last} ? 0 : 1);
    });
    EXPECT_EQ(run.exit_status, 0);
}

// No value means that the request is acceptable. Otherwise just the processors outside the mask
// are named: 3 is permitted and stays out of the message about 15.
TEST(CpusRefusal, NamesTheProcessorsOutsideTheMask)
{
    const std::vector<int> permitted = range(0, 14);
    EXPECT_EQ(cpus_refusal({1, 2}, permitted), std::nullopt);
    EXPECT_EQ(cpus_refusal(permitted, permitted), std::nullopt);
    EXPECT_EQ(cpus_refusal({3, 15}, permitted), "processor 15 is not among those this process may run on (0-14)");
    EXPECT_EQ(cpus_refusal({2, 20, 21}, {2, 3}), "processors 20,21 are not among those this process may run on (2,3)");
}

} // namespace
