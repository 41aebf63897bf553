// Print the cycle counter's rate in ticks per second, as the benchmark programs' conversions use it.
#include <cstdio>

#include "cycle_rate.h"

int main()
{
    std::printf("%llu\n", static_cast<unsigned long long>(cycles_per_second()));
    return 0;
}
