/*
 * Settles the operations per run and records in the report how they were chosen. Only a
 * cycle-measuring program without a set count costs a probe run, and a probe that fails leaves the
 * default length and a sizing failure behind. In an A/B session size_sides_alike follows once both
 * sides are planned.
 */
#include "run_sizing.h"

#include <algorithm>

#include "err_tail.h"
#include "memory_fit.h"
#include "run_length.h"
#include "stop_signals.h"

void size_runs(ProgramPlan& plan, std::uint64_t cycles_per_second, const ShowStep& show_step)
{
    const SuiteSettings& settings = *plan.settings;
    const BenchmarkProgram& program = *plan.program;
    ProgramReport& report = plan.report;
    if (settings.run.ops) {
        plan.setup.ops = *settings.run.ops;
        report.ops_chosen_by = RunLength::ops;
    } else if (!program.measures_cycles) {
        plan.setup.ops = program.default_ops;
        report.ops_chosen_by = RunLength::workload;
    } else {
        show_step("probe run");
        const RunRecord probe = run_once(program, settings, sizing_run(plan.setup, program.default_ops));
        // Asked before the probe is judged, so that a stop does not go on into sizing or get
        // recorded as the program's failure.
        stop_if_asked();
        if (probe.failure.empty()) {
            report.probe = ProbeRun{program.default_ops, smallest_span(probe), probe.elapsed_seconds};
            // Must be set before sized_min_time is called below: that returns 0 for any other
            // choice, and the runs would stay at the probe's length.
            report.ops_chosen_by = RunLength::min_time;
            plan.setup.ops =
                ops_for_min_time(program.default_ops, report.probe->smallest_span_cycles, sized_min_time(plan),
                                 cycles_per_second, program.measuring_threads, physical_memory_bytes());
        } else {
            // The runs go on at the default length, and fail the same way or say how the probe was
            // different, but the program has failed all the same.
            plan.setup.ops = program.default_ops;
            report.ops_chosen_by = RunLength::default_length;
            report.sizing_failure = SizingFailure{"probe run", probe.failure, err_tail(probe.err)};
        }
    }
}

void size_sides_alike(SidePlans& sides)
{
    if (sides[0].report.ops_chosen_by != RunLength::min_time || sides[1].report.ops_chosen_by != RunLength::min_time) {
        return;
    }
    // Sides sized to 40000 and 52000 both take 52000; the shorter length would bring the second
    // side below its minimum time.
    const int ops = std::max(sides[0].setup.ops, sides[1].setup.ops);
    for (ProgramPlan& side : sides) {
        side.setup.ops = ops;
    }
}
