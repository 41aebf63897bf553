/*
 * Decides whether a p50 lies so near the counter's step that it says little, and words the notes
 * that explain this and the figure used.
 */
#include "counter_resolution.h"

#include "aggregate.h"
#include "number_text.h"

std::optional<double> p50_steps_at_resolution(double p50_cycles, std::optional<std::uint64_t> counter_step)
{
    if (!counter_step || *counter_step == 0) {
        return std::nullopt;
    }
    const double steps = p50_cycles / static_cast<double>(*counter_step);
    // The limit is inclusive: with a step of 20 cycles, a p50 of 26 gives 1.3, 200 gives 10, and
    // 250 gives none.
    return steps <= resolution_steps ? std::optional(steps) : std::nullopt;
}

std::string p50_at_resolution_text(double steps)
{
    return "p50 within " + format_number(resolution_steps, "%g") + " counter steps (" + format_number(steps, "%.1f") +
           ")";
}

std::string trimmed_share_text()
{
    return "fastest " + format_number(static_cast<double>(trimmed_per_mille) / 10, "%g") + " %";
}

std::string figure_at_resolution_text(FigureKind kind)
{
    return std::string(names_of_figure(kind).name) + ", each run's mean over its " +
           (kind == FigureKind::trimmed_average_cycles ? trimmed_share_text() + " of operations" : "operations");
}
