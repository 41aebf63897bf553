/*
 * Turns what was asked into settings a session can run with, filling in what was left open and
 * throwing StepFailure on processors or a priority that are refused. The explainer is opened last,
 * from the settled run settings, so a refusal comes before any trace session is opened.
 */
#include "session_setup.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "catalogue.h"
#include "cpu_list.h"
#include "fifo_priority.h"
#include "processor_placement.h"
#include "run_order.h"
#include "step_failure.h"

namespace {

// The processors to choose from: those asked for, else this process's mask.
std::vector<int> settle_processors(const std::vector<int>& requested)
{
    std::vector<int> permitted = allowed_processors();
    // An empty mask is taken as a failed read, and errno has to be used before another call can
    // change it.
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
        // Dropped even when one was asked for, so that no seed is kept for an order that does not
        // depend on it.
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

SessionSetup set_up_session(SuiteSettings asked, const TraceSessionOpener& open_session)
{
    SessionSetup setup{settle_settings(std::move(asked)), nullptr};
    setup.explainer = open_explainer(setup.settings.run, open_session);
    // The settings only borrow the explainer that the setup owns, so a copy of them must not be
    // used after the setup is gone. The pointer is null when none was opened, which plan_explainer
    // passes on as none.
    setup.settings.explainer = setup.explainer.get();
    return setup;
}
