// How long cycles_per_second takes in a fresh process and how far it lies from a 1-second
// calibration against CLOCK_MONOTONIC_RAW (the target: at most 25 ms and 1e-4).
#include <time.h>

#include <cmath>
#include <cstdio>

#include "cycle_rate.h"

namespace {

double monotonic_raw_milliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

} // namespace

int main()
{
    const double before = monotonic_raw_milliseconds();
    const std::uint64_t rate = cycles_per_second();
    const double cost = monotonic_raw_milliseconds() - before;

    const std::uint64_t reference = calibrate_cycles_per_second(std::chrono::milliseconds(1000));
    const double error =
        std::fabs(static_cast<double>(rate) - static_cast<double>(reference)) / static_cast<double>(reference);
    std::printf("published rate: %llu\n", static_cast<unsigned long long>(published_cycles_per_second()));
    std::printf("cycles_per_second: %llu in %.2f ms\n", static_cast<unsigned long long>(rate), cost);
    std::printf("1-second calibration: %llu\n", static_cast<unsigned long long>(reference));
    std::printf("relative error: %.2e\n", error);
    return 0;
}
