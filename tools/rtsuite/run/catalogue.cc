#include "catalogue.h"

#include <charconv>

#include "built_benchmark_programs.h"
#include "named_rows.h"

namespace {

// The leading whole number of text, or -1.
int leading_number(std::string_view text)
{
    int number = -1;
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
}

// A thread of the lock programs, yieldtime and semring: its identity is its thread id, numbered from 2.
MeasuringThread numbered_thread(const std::string& identity, int)
{
    return {leading_number(identity) - 2, std::nullopt, {}};
}

// A process of sigpong, whose identity is "own -> peer"; the parent is the first.
MeasuringThread process_of_pair(const std::string& identity, int pid)
{
    constexpr std::string_view arrow = " -> ";
    const size_t at = identity.find(arrow);
    const int own = leading_number(identity);
    const int peer = at == std::string::npos ? -1 : leading_number(identity.substr(at + arrow.size()));
    return {own == pid ? 0 : 1, own, {own, peer}};
}

std::vector<int> other_threads(int place, int threads)
{
    std::vector<int> others;
    for (int k = 0; k < threads; ++k) {
        if (k != place) {
            others.push_back(k);
        }
    }
    return others;
}

std::vector<int> ring_predecessor(int place, int threads)
{
    return {(place + threads - 1) % threads};
}

// The lock programs and yieldtime: the other thread hands over.
constexpr HandOff between_threads{.thread_of = numbered_thread, .handing_over = other_threads};
constexpr HandOff around_ring{.thread_of = numbered_thread, .handing_over = ring_predecessor};
// sigpong: the other process, and each figure is half the exchange.
constexpr HandOff between_processes{
    .thread_of = process_of_pair, .handing_over = other_threads, .interval_per_figure = 2};

// yieldtime's threads take turns on one processor; the others measure across processors. The
// list programs' workload is their own thread structure, left to the scheduler.
constexpr BenchmarkProgram programs[] = {
    {.name = "semlock",
     .operation = "semaphore take+release, 2 threads",
     .measures_cycles = true,
     .has_trace = true,
     .measuring_threads = 2,
     .default_placement = Placement::spread,
     .hand_off = between_threads},
    {.name = "semnamed",
     .operation = "named semaphore take+release, 2 threads",
     .measures_cycles = true,
     .has_trace = true,
     .measuring_threads = 2,
     .default_placement = Placement::spread,
     .hand_off = between_threads},
    {.name = "mutexlock",
     .operation = "mutex lock+unlock, 2 threads",
     .measures_cycles = true,
     .has_trace = true,
     .measuring_threads = 2,
     .default_placement = Placement::spread,
     .hand_off = between_threads},
    {.name = "yieldtime",
     .operation = "one thread's sched_yield, which on one processor holds the other thread's turn",
     .measures_cycles = true,
     .measuring_threads = 2,
     .default_placement = Placement::same,
     .hand_off = between_threads,
     .average_operation = "half of one thread's yield (its span ÷ yields ÷ 2)"},
    {.name = "semring",
     .operation = "semaphore hand-off around a ring of 2 threads",
     .measures_cycles = true,
     .has_trace = true,
     .measuring_threads = 2,
     .default_placement = Placement::spread,
     .hand_off = around_ring},
    {.name = "sigpong",
     .operation = "signal between two processes",
     .measures_cycles = true,
     .measuring_threads = 2,
     .default_placement = Placement::spread,
     .records_waits = true,
     .hand_off = between_processes,
     // Pairs of its runs of 0.05 s moved by 9 % of their p50 (ab settled 0 of 5 sessions in 80
     // pairs); of 0.2 s they settled every session in 20 to 40 pairs.
     .shortest_run_seconds = 0.2},
    {.name = "listst", .operation = "list insert or search, 1 thread"},
    {.name = "listmt", .operation = "list insert or search, 1 thread each"},
};

// The rows name the programs that the build makes for the runner, in the same order.
constexpr bool rows_follow_the_build()
{
    if (std::size(programs) != std::size(built_benchmark_programs)) {
        return false;
    }
    for (std::size_t i = 0; i < std::size(programs); ++i) {
        if (programs[i].name != built_benchmark_programs[i]) {
            return false;
        }
    }
    return true;
}
static_assert(rows_follow_the_build(), "each program of RTSUITE_BENCHMARK_PROGRAMS needs its row here, in its order");

} // namespace

std::span<const BenchmarkProgram> benchmark_programs()
{
    return programs;
}

const BenchmarkProgram* find_benchmark_program(std::string_view name)
{
    return find_named<BenchmarkProgram>(benchmark_programs(), name);
}

// For a program that records waits, 1000 operations give 999 entries. The subtraction is unsigned,
// so ops must be at least 1 there.
std::uint64_t recorded_operations(const BenchmarkProgram& program, int ops)
{
    const auto operations = static_cast<std::uint64_t>(ops);
    return program.records_waits ? operations - 1 : operations;
}

Placement placement_for(const BenchmarkProgram& program, std::optional<Placement> asked)
{
    return program.measures_cycles ? asked.value_or(program.default_placement) : Placement::free;
}
