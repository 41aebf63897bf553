// What a suite run, or one side of an A/B session, is set up with before its first run: the
// settings a command line asked for, checked against the machine, and --explain's tracer opened.
#pragma once

#include <memory>

#include "suite_settings.h"
#include "trace_opening.h"

// The settings asked for, settled: every program where none was named, the order's seed drawn,
// the processors this process's mask where none were named, the progress line where standard
// error is a terminal, and what the machine can give checked: throws StepFailure at a processor
// outside this process's mask or a priority that cannot be had.
SuiteSettings settle_settings(SuiteSettings asked);

// A session's settings settled, with the tracer they name where they ask for --explain.
struct SessionSetup {
    SuiteSettings settings; // its explainer is the one below
    std::unique_ptr<WorstExplainer> explainer;
};

// The settings settled, then --explain's tracer opened; throws StepFailure at what cannot be had.
SessionSetup set_up_session(SuiteSettings asked, const TraceSessionOpener& open_session = open_trace_session);
