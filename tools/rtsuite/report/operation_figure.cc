/*
 * Picks the figure in order of preference: the pooled p50, then the aggregate's nanoseconds per
 * operation, named "eval" where evaluation times were recorded and "avg" otherwise. Only the first
 * needs converting from cycles.
 */
#include "operation_figure.h"

#include <algorithm>

std::optional<OperationFigure> operation_figure(const ProgramReport& program, std::uint64_t cycles_per_second)
{
    const double nanoseconds_per_cycle = 1e9 / static_cast<double>(cycles_per_second);
    const ProgramAggregate& aggregate = program.aggregate;
    if (aggregate.distribution) {
        const double pooled = static_cast<double>(aggregate.distribution->p50) * nanoseconds_per_cycle;
        OperationFigure figure{"p50", pooled, pooled, pooled};
        // The first counted run replaces the pooled value in both ends, so the range spans run
        // p50s only; without such a run it stays the pooled p50.
        bool first = true;
        for (const RunRecord& run : program.runs) {
            if (run.failure.empty() && run.distribution) {
                const double p50 = static_cast<double>(run.distribution->p50) * nanoseconds_per_cycle;
                figure.low_ns = first ? p50 : std::min(figure.low_ns, p50);
                figure.high_ns = first ? p50 : std::max(figure.high_ns, p50);
                first = false;
            }
        }
        return figure;
    }
    if (aggregate.ns_per_op) {
        const Spread& spread = *aggregate.ns_per_op;
        return OperationFigure{aggregate.evaluation_seconds ? "eval" : "avg", spread.median, spread.min, spread.max};
    }
    return std::nullopt;
}
