// What the measuring loops pay for the counter itself: two back-to-back readings, and an empty
// summed interval (read, read, add the difference) as semlock's loop has it around its operation.
#include <benchmark/benchmark.h>

#include "cycle_counter.h"

namespace {

void two_back_to_back_readings(benchmark::State& state)
{
    CycleCount cycles = 0;
    for (auto _ : state) {
        const CycleCount first = read_cycle_counter();
        const CycleCount second = read_cycle_counter();
        cycles += second - first;
        benchmark::DoNotOptimize(cycles);
    }
    state.counters["cycles_between"] =
        benchmark::Counter(static_cast<double>(cycles) / static_cast<double>(state.iterations()));
}
BENCHMARK(two_back_to_back_readings);

void empty_measured_interval(benchmark::State& state)
{
    constexpr int intervals = 1000;
    CycleCount total = 0;
    for (auto _ : state) {
        total = 0;
        for (int i = 0; i < intervals; ++i) {
            const CycleCount t0 = read_cycle_counter();
            benchmark::ClobberMemory();
            const CycleCount t1 = read_cycle_counter();
            total += t1 - t0;
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["cycles_per_interval"] = benchmark::Counter(static_cast<double>(total) / intervals);
    state.SetItemsProcessed(state.iterations() * intervals);
}
BENCHMARK(empty_measured_interval);

} // namespace
