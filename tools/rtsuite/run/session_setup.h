// What a suite run, or one side of an A/B session, is set up with before its first run: the
// settings a command line asked for, checked against the machine, and --explain's tracer opened.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "suite_run.h"

// The settings asked for, settled: every program where none was named, the order's seed drawn,
// the processors this process's mask where none were named, the progress line where standard
// error is a terminal, and what the machine can give checked: throws StepFailure at a processor
// outside this process's mask or a priority that cannot be had.
SuiteSettings settle_settings(SuiteSettings asked);

// Opens --explain's trace session with these events; throws TraceError with the reason it cannot.
using TraceSessionOpener = std::function<std::unique_ptr<TraceSession>(const std::vector<std::string>& events)>;

// The trace session of this machine's tracefs.
std::unique_ptr<TraceSession> open_trace_session(const std::vector<std::string>& events);

// --explain's tracer, or none without it; throws StepFailure "explain: reason".
std::unique_ptr<WorstExplainer> open_explainer(const RunSettings& settings,
                                               const TraceSessionOpener& open_session = open_trace_session);
