/*
 * Walks the marks once, restarting the run count whenever the mark changes; "AAB" gives one change
 * and a longest run of 2.
 */
#include "trace_summary.h"

TraceSummary summarise_trace(std::string_view marks)
{
    TraceSummary summary;
    summary.length = marks.size();
    std::uint64_t run = 0;
    for (size_t i = 0; i < marks.size(); ++i) {
        if (i > 0 && marks[i] != marks[i - 1]) {
            ++summary.holder_changes;
            run = 0;
        }
        ++run;
        if (run > summary.longest_run) {
            summary.longest_run = run;
        }
    }
    return summary;
}
