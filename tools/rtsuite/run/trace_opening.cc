/*
 * Turns the explain settings into a ready WorstExplainer, or a null pointer when explain is 0, and
 * reports a refused clock or a TraceError as a StepFailure.
 */
#include "trace_opening.h"

#include "cycle_counter.h"
#include "step_failure.h"

std::unique_ptr<TraceSession> open_trace_session(const std::vector<std::string>& events)
{
    return std::make_unique<TraceSession>(events);
}

std::unique_ptr<WorstExplainer> open_explainer(const RunSettings& settings, const TraceSessionOpener& open_session)
{
    if (settings.explain == 0) {
        return nullptr;
    }
    // Checked before open_session is called, so a refused clock never leaves a trace session to
    // close.
    if (const std::string refusal = trace_clock_refusal(cycle_counter_source()); !refusal.empty()) {
        throw StepFailure("explain: " + refusal);
    }
    try {
        return std::make_unique<WorstExplainer>(settings.explain, settings.explain_events,
                                                open_session(explain_event_set(settings.explain_events)));
    } catch (const TraceError& error) {
        throw StepFailure(std::string("explain: ") + error.what());
    }
}
