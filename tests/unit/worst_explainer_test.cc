// --explain's pieces that need no trace: which processors hand over to an operation, the K worst
// kept over a program's runs, and the buffer a run's trace is given.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "worst_explainer.h"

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
