// How far delay(1) and delay(2) sleep beyond what they were asked: median and 99th percentile
// over many calls (a delay never returns early; the overshoot is the kernel's wake-up latency).
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "delay.h"

namespace {

long long monotonic_nanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void report_overshoot(unsigned milliseconds, int calls)
{
    std::vector<long long> overshoot;
    for (int i = 0; i < calls; ++i) {
        const long long start = monotonic_nanoseconds();
        delay(milliseconds);
        overshoot.push_back(monotonic_nanoseconds() - start - milliseconds * 1'000'000LL);
    }
    std::sort(overshoot.begin(), overshoot.end());
    const auto at = [&](double fraction) {
        return static_cast<double>(overshoot[static_cast<size_t>(fraction * static_cast<double>(calls - 1))]) / 1e3;
    };
    std::printf("delay(%u): overshoot median %.1f us, p99 %.1f us, max %.1f us over %d calls\n", milliseconds, at(0.5),
                at(0.99), at(1.0), calls);
}

} // namespace

int main()
{
    report_overshoot(1, 2000);
    report_overshoot(2, 2000);
    return 0;
}
