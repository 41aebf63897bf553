#include "session_setup.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cpu_list.h"
#include "cycle_counter.h"
#include "fifo_priority.h"
#include "processor_placement.h"
#include "run_order.h"
#include "step_failure.h"

namespace {

// The processors to choose from: those asked for, else this process's mask.
std::vector<int> settle_processors(const std::vector<int>& requested)
{
    std::vector<int> permitted = allowed_processors();
    if (permitted.empty()) {
        throw StepFailure(std::string("cannot read this process's affinity mask: ") + std::strerror(errno));
    }
    if (requested.empty()) {
        return permitted;
    }
    if (const auto refusal = cpus_refusal(requested, permitted)) {
        throw StepFailure("--cpus " + format_cpu_list(requested) + ": " + *refusal);
    }
    return requested;
}

} // namespace

SuiteSettings settle_settings(SuiteSettings settings)
{
    settings.show_progress = isatty(STDERR_FILENO) == 1;
    if (settings.programs.empty()) {
        for (const BenchmarkProgram& program : benchmark_programs()) {
            settings.programs.push_back(&program);
        }
    }
    if (settings.run.order == RunOrder::sequential) {
        settings.run.seed.reset(); // it draws nothing
    } else if (!settings.run.seed) {
        settings.run.seed = fresh_order_seed();
    }
    settings.run.cpus = settle_processors(settings.run.cpus);
    if (settings.priority) {
        if (const auto refusal = fifo_priority_refusal(*settings.priority)) {
            throw StepFailure("--priority " + std::to_string(*settings.priority) + ": " + *refusal);
        }
    }
    return settings;
}

std::unique_ptr<TraceSession> open_trace_session(const std::vector<std::string>& events)
{
    return std::make_unique<TraceSession>(events);
}

std::unique_ptr<WorstExplainer> open_explainer(const RunSettings& settings, const TraceSessionOpener& open_session)
{
    if (settings.explain == 0) {
        return nullptr;
    }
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
