/*
 * Feeds results of random_draw() through the header's formulas.
 */
#include "workload_draws.h"

#include "run_settings.h"

std::uint64_t scale_draw(std::uint64_t n)
{
    return scale_of_draw(random_draw(), n);
}

bool draw_is_insert(double p)
{
    return draw_means_insert(random_draw(), p);
}

std::uint32_t draw_value()
{
    return static_cast<std::uint32_t>(scale_draw(item_count));
}

TimedOperation draw_operation()
{
    // The value takes the earlier draw; swapping the two would change the operations that a given
    // draw sequence yields.
    const std::uint32_t value = draw_value();
    return {value, draw_is_insert(insert_probability)};
}
