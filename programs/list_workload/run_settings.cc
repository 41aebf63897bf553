#include "run_settings.h"

#include <cstdlib>

std::uint32_t item_count = 1000;
double insert_probability = 0.1;

void parse_run_arguments(int argc, char* argv[])
{
    // strtoll and strtod read as atoll and atof do, without their undefined behaviour for
    // numbers that do not fit (strtoll saturates).
    if (argc > 1) {
        const auto count = static_cast<std::uint32_t>(std::strtoll(argv[1], nullptr, 10));
        if (count != 0) {
            item_count = count;
        }
    }
    if (argc > 2) {
        // A NaN compares unequal to 0.0 and is kept; it makes every operation a search.
        const double probability = std::strtod(argv[2], nullptr);
        if (probability != 0.0) {
            insert_probability = probability;
        }
    }
}
