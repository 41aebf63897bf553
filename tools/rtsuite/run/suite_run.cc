/*
 * Plans the selected programs, takes their runs in the order suite_order gives, and closes each
 * program into one report. A single SuiteSession passes through all these steps and gathers what
 * the warnings need, so planning comes before the first counted run and end_session after the last
 * close. A stop request leaves the planning or running loop early, and control then goes on to the
 * closing loop with the runs recorded so far.
 */
#include "suite_run.h"

#include "program_close.h"
#include "program_plan.h"
#include "progress_line.h"
#include "run_order.h"
#include "stop_signals.h"
#include "suite_session.h"
#include "taken_runs.h"

SuiteReport run_suite(const SuiteSettings& settings)
{
    SuiteSession session = begin_session();
    session.report.settings = settings.run;
    session.report.priority = settings.priority;
    const ProgressLine progress(settings.show_progress);
    const int repeat = settings.run.repeat;
    const int programs = static_cast<int>(settings.programs.size());
    std::vector<ProgramPlan> plans;
    // The progress line at a step of the program at place, with the time the runs left take.
    const auto show_step = [&](int place, const BenchmarkProgram& program, const std::string& step) {
        std::vector<ProgramRuns> runs;
        for (const ProgramPlan& plan : plans) {
            // With a repeat of 5 and 2 runs recorded, 3 are left; programs not planned yet are
            // missing from the estimate.
            runs.push_back(program_runs(plan.report, repeat - static_cast<int>(plan.report.runs.size())));
        }
        const std::optional<double> seconds_left = estimated_seconds_left(runs);
        progress.show({place, programs, program.name, step, session.runs_taken, programs * repeat,
                       seconds_left ? std::optional(TimeLeft{*seconds_left, false}) : std::nullopt});
    };
    try {
        for (const BenchmarkProgram* program : settings.programs) {
            const int place = static_cast<int>(plans.size()) + 1;
            plans.push_back(plan_program(*program, settings, session,
                                         [&](const std::string& step) { show_step(place, *program, step); }));
        }
        for (const OrderedRun& next :
             suite_order(plans.size(), repeat, settings.run.order, settings.run.seed.value_or(0))) {
            // Plans are pushed in the order of settings.programs, and suite_order was given their
            // count, so its program number indexes this vector.
            ProgramPlan& plan = plans[next.program];
            show_step(next.place, *plan.program, "run " + std::to_string(next.run) + " of " + std::to_string(repeat));
            take_run(plan, session);
        }
    } catch (const StopRequest&) {
        // The runs finished before the stop make the report; the caller then ends by the signal.
    }
    for (ProgramPlan& plan : plans) {
        // A stop can leave a planned program without a recorded run; it gets no row in the report.
        if (!plan.report.runs.empty()) {
            session.report.programs.push_back(close_program(std::move(plan), session));
        }
    }
    return end_session(std::move(session));
}
