#include "cycle_rate.h"

#include <time.h>

#include "cycle_conversion.h"
#include "cycle_counter.h"
#include "delay.h"
#include "processor_identification.h"

namespace {

// Long enough that two clock readings, each known to a few tens of nanoseconds, give the rate
// to better than 1e-5; short enough to stay well inside the 25 ms that a run may spend on it.
constexpr std::chrono::milliseconds calibration_span{20};

// One clock reading and the counter value at that instant.
struct ClockSample {
    std::uint64_t nanoseconds;
    CycleCount cycles;
};

// Bracket a clock reading between two counter readings and keep the tightest bracket of a few,
// so that a preemption or an interrupt during one attempt does not skew the sample.
ClockSample take_clock_sample()
{
    ClockSample best{0, 0};
    CycleCount best_width = ~CycleCount{0};
    for (int attempt = 0; attempt < 8; ++attempt) {
        const CycleCount before = read_cycle_counter();
        const std::uint64_t nanoseconds = monotonic_raw_nanoseconds();
        const CycleCount after = read_cycle_counter();
        if (after - before < best_width) {
            best_width = after - before;
            best = {nanoseconds, before + (after - before) / 2};
        }
    }
    return best;
}

} // namespace

std::uint64_t published_cycles_per_second()
{
    // The clock's fallback counts nanoseconds.
    if (cycle_counter_source() == CounterSource::monotonic_raw_clock) {
        return 1'000'000'000;
    }
    // On ARM the generic timer's frequency register, which the firmware sets (0 where it did not).
#if defined(__aarch64__)
    std::uint64_t frequency;
    asm volatile("mrs %0, cntfrq_el0" : "=r"(frequency));
    return frequency;
#elif defined(__arm__)
    std::uint32_t frequency;
    asm volatile("mrc p15, 0, %0, c14, c0, 0" : "=r"(frequency));
    return frequency;
#elif defined(__x86_64__) || defined(__i386__)
    // CPUID leaf 0x15 with a crystal frequency, else the hypervisor timing leaf 0x40000010 (kHz).
    if (highest_cpuid_leaf() >= 0x15) {
        const CpuidRegisters crystal = read_cpuid(0x15);
        if (crystal.eax != 0 && crystal.ebx != 0 && crystal.ecx != 0) {
            return std::uint64_t{crystal.ecx} * crystal.ebx / crystal.eax;
        }
    }
    if (read_cpuid_hypervisor().highest_leaf >= 0x40000010) {
        const CpuidRegisters timing = read_cpuid(0x40000010);
        if (timing.eax != 0) {
            return std::uint64_t{timing.eax} * 1000;
        }
    }
    return 0;
#else
    return 0;
#endif
}

std::uint64_t calibrate_cycles_per_second(std::chrono::milliseconds span)
{
    const ClockSample start = take_clock_sample();
    delay(static_cast<unsigned>(span.count()));
    const ClockSample end = take_clock_sample();
    const std::uint64_t elapsed_nanoseconds = end.nanoseconds - start.nanoseconds;
    return times_billion_divided(end.cycles - start.cycles, elapsed_nanoseconds);
}

std::uint64_t cycles_per_second()
{
    static const std::uint64_t rate = [] {
        const std::uint64_t published = published_cycles_per_second();
        return published != 0 ? published : calibrate_cycles_per_second(calibration_span);
    }();
    return rate;
}
