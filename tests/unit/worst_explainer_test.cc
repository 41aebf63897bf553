// --explain's pieces around the trace: which processors hand over to an operation, a run's lost
// events, the K worst kept over a program's runs, their excess over the p50, and the buffer a run's
// trace is given.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "worst_explainer.h"
#include "worst_operations.h"

namespace {

const BenchmarkProgram& program_named(std::string_view name)
{
    if (const BenchmarkProgram* program = find_benchmark_program(name)) {
        return *program;
    }
    throw std::logic_error("no program " + std::string(name));
}

// semring with a ring of three threads, as -t 3 would run it.
BenchmarkProgram ring_of_three()
{
    BenchmarkProgram program = program_named("semring");
    program.measuring_threads = 3;
    return program;
}

struct HandoverCase {
    const char* what;
    BenchmarkProgram program;
    std::string identity;
    std::vector<int> cpus; // of the run's placement
    bool bound_each_thread;
    std::vector<int> expected;
};

TEST(HandoverCpus, AreThoseOfTheThreadsThatHandOverToTheOperation)
{
    constexpr int parent = 100;
    const HandoverCase cases[] = {
        {"the lock's other thread", program_named("semlock"), "2", {2, 3}, true, {3}},
        {"the lock's other thread, from the second", program_named("mutexlock"), "3", {2, 3}, true, {2}},
        {"both threads on one processor", program_named("semlock"), "2", {5}, true, {5}},
        {"the ring's predecessor of the first", ring_of_three(), "2", {4, 5, 6}, true, {6}},
        {"the ring's predecessor of the last", ring_of_three(), "4", {4, 5, 6}, true, {5}},
        {"the parent's peer, the child", program_named("sigpong"), "100 -> 101", {1, 7}, true, {7}},
        {"the child's peer, the parent", program_named("sigpong"), "101 -> 100", {1, 7}, true, {1}},
        {"unbound threads: every processor of the run", program_named("semring"), "2", {1, 2, 3}, false, {1, 2, 3}},
    };
    for (const HandoverCase& c : cases) {
        EXPECT_EQ(handover_cpus(c.program, c.identity, {c.cpus, c.bound_each_thread}, parent), c.expected) << c.what;
    }
}

// A worst operation of a run, of cycles, its trace's findings empty.
WorstCandidate candidate(int run, std::uint64_t cycles)
{
    return {run, {"2", {cycles, 1000 * static_cast<std::uint64_t>(run), 0}}, {}, {}};
}

TEST(KeepWorst, KeepsTheLongestOverTheRunsTheEarlierOfEqualOnesFirst)
{
    ProgramTraces traces;
    keep_worst(traces, {{candidate(1, 500), candidate(1, 300), candidate(1, 100)}, 4}, 3);
    keep_worst(traces, {{candidate(2, 700), candidate(2, 300), candidate(2, 200)}, 6}, 3);
    std::vector<std::pair<int, std::uint64_t>> kept;
    for (const WorstCandidate& worst : traces.worst) {
        kept.push_back({worst.run, worst.line.operation.cycles});
    }
    EXPECT_EQ(kept, (std::vector<std::pair<int, std::uint64_t>>{{2, 700}, {1, 500}, {1, 300}}));
    EXPECT_EQ(traces.lost_events, 10u);
}

// A run of program whose one worst line is of cycles, from the counter reading 1000 on processor 2,
// as its -W output writes it; its process is pid.
RunRecord run_with_worst_line(const std::string& identity, std::uint64_t cycles, int pid)
{
    RunRecord record;
    record.command = {"/bin/program", "-W", "1"};
    record.exit_status = 0;
    record.pid = pid;
    record.out = worst_operation_line(identity, {cycles, 1000, 2});
    return record;
}

// A recording of processor 2 that holds every operation, with text and the buffer's overruns.
TraceRecording recording_of_processor_2(std::string text, std::map<int, std::uint64_t> overruns)
{
    return {{2}, std::move(text), std::move(overruns), 0, UINT64_MAX};
}

const RunPlacement on_processor_2{{2}, false};

// A processor's losses are the larger of its overrun counter and the sum of its LOST marks, which
// count the same events twice where both report them; a mark without a count is one loss.
TEST(ExplainRun, CountsEachProcessorsLostEventsOnce)
{
    const struct {
        const char* what;
        std::string text;
        std::map<int, std::uint64_t> overruns;
        std::uint64_t lost;
    } cases[] = {
        {"none", "", {{2, 0}}, 0},
        {"the overrun counter alone", "", {{2, 3}}, 3},
        {"a mark alone", "CPU:2 [LOST 3 EVENTS]\n", {{2, 0}}, 3},
        {"a mark without its count", "CPU:2 [LOST EVENTS]\n", {{2, 0}}, 1},
        {"the counter and a mark of the same one loss", "CPU:2 [LOST 1 EVENTS]\n", {{2, 1}}, 1},
        {"two marks over fewer overruns", "CPU:2 [LOST 1 EVENTS]\nCPU:2 [LOST 2 EVENTS]\n", {{2, 1}}, 3},
        {"two processors", "CPU:3 [LOST 2 EVENTS]\n", {{2, 4}}, 6},
    };
    const BenchmarkProgram& semlock = program_named("semlock");
    for (const auto& c : cases) {
        const RunExplanation explanation = explain_run(semlock, 1, run_with_worst_line("2", 500, 100), on_processor_2,
                                                       recording_of_processor_2(c.text, c.overruns));
        EXPECT_EQ(explanation.lost_events, c.lost) << c.what;
    }
}

// A trace whose timestamps are not whole counter readings was taken on another clock: the run's
// worst operations are left unexplained, with that reason.
TEST(ExplainRun, LeavesATraceOfAnotherClockUnexplained)
{
    const std::string line = "            prog-101     (    100) [002] d.... 1000.000123: tracing_mark_write: start\n";
    const RunExplanation explanation = explain_run(program_named("semlock"), 1, run_with_worst_line("2", 500, 100),
                                                   on_processor_2, recording_of_processor_2(line, {{2, 0}}));
    ASSERT_EQ(explanation.candidates.size(), 1u);
    EXPECT_EQ(explanation.candidates[0].explanation.unexplained, "the trace's clock is not the programs' counter");
}

// An operation's excess is over the p50 of its interval: sigpong's worst line gives half its
// interval, like its distribution, so both are doubled.
TEST(SummariseProgram, TakesEachOperationsExcessOverThePooledP50OfItsInterval)
{
    const struct {
        const char* program;
        std::string identity;
        std::uint64_t excess;
    } cases[] = {
        {"semlock", "2", 1000 - 300},
        {"sigpong", "100 -> 101", 2 * 1000 - 2 * 300},
    };
    ProgramAggregate aggregate;
    aggregate.distribution = DistributionSummary{1000, 10, 300, 400, 500, 600, 1000};
    for (const auto& c : cases) {
        const BenchmarkProgram& program = program_named(c.program);
        ProgramTraces traces;
        keep_worst(traces,
                   explain_run(program, 1, run_with_worst_line(c.identity, 1000, 100), on_processor_2,
                               recording_of_processor_2("", {})),
                   1);
        const ProgramExplanation explanation = summarise_program(program, traces, aggregate, 1, TraceEventSet::normal);
        ASSERT_EQ(explanation.operations.size(), 1u) << c.program;
        EXPECT_EQ(explanation.operations[0].unexplained, std::nullopt) << c.program;
        EXPECT_EQ(explanation.operations[0].excess_cycles, c.excess) << c.program;
        EXPECT_EQ(explanation.excess_cycles, c.excess) << c.program;
    }
}

TEST(TraceBufferKb, GrowsWithTheRunBetweenOneMebibyteAndAnEighthOfMemory)
{
    const BenchmarkProgram& semlock = program_named("semlock");
    constexpr std::uint64_t gib = 1ull << 30;
    // 10^6 operations of 2 threads, 4 events of 64 bytes each, doubled, over 2 processors: 500,000 KiB.
    EXPECT_EQ(trace_buffer_kb(semlock, 1'000'000, 4, 2, 64 * gib), 500'000u);
    EXPECT_EQ(trace_buffer_kb(semlock, 1000, 4, 2, 64 * gib), 1024u);
    // An eighth of 4 GiB over 2 processors: 256 MiB each.
    EXPECT_EQ(trace_buffer_kb(semlock, 10'000'000, 4, 2, 4 * gib), 256u * 1024);
    // Where memory is that small, the least buffer all the same.
    EXPECT_EQ(trace_buffer_kb(semlock, 10'000'000, 4, 2, 8ull << 20), 1024u);
}

} // namespace
