// Opening --explain's tracer before a session's first run, or saying why it cannot be had.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "run_settings.h"
#include "worst_explainer.h"

// Opens --explain's trace session with these events; throws TraceError with the reason it cannot.
using TraceSessionOpener = std::function<std::unique_ptr<TraceSession>(const std::vector<std::string>& events)>;

// The trace session of this machine's tracefs.
std::unique_ptr<TraceSession> open_trace_session(const std::vector<std::string>& events);

// --explain's tracer, or none without it; throws StepFailure "explain: reason".
std::unique_ptr<WorstExplainer> open_explainer(const RunSettings& settings,
                                               const TraceSessionOpener& open_session = open_trace_session);
