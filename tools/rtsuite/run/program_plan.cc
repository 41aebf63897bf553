/*
 * Turns a catalogue program and its settings into a plan whose runs can start. Processors are
 * chosen first and noted in the session, then copied to the report for the reader and to the setup
 * for the runs. Sizing comes last, since its probe run starts from that setup.
 */
#include "program_plan.h"

#include <algorithm>

#include "cpu_list.h"
#include "run_sizing.h"

ProgramPlan plan_program(const BenchmarkProgram& program, const SuiteSettings& settings, SuiteSession& session,
                         const ShowStep& show_step)
{
    const Placement placement = placement_for(program, settings.run.placement);
    const CpuChoice choice =
        choose_cpus(placement, settings.run.cpus, session.start.smt_siblings, program.measuring_threads);
    if (program.measures_cycles) {
        session.placements.push_back({std::string(program.name), choice, program.measuring_threads});
    }
    // Appended without a check for duplicates: an A/B session plans each program once for each
    // side, so a processor can stand here several times.
    session.cpus_used.insert(session.cpus_used.end(), choice.cpus.begin(), choice.cpus.end());

    ProgramPlan plan;
    plan.program = &program;
    plan.settings = &settings;
    plan.report.name = std::string(program.name);
    plan.report.operation = std::string(program.operation);
    if (!program.average_operation.empty()) {
        plan.report.average_operation = std::string(program.average_operation);
    }
    plan.report.placement = placement;
    plan.report.cpus = format_cpu_list(choice.cpus);
    plan.report.bound_each_thread = choice.bind_each_thread;
    plan.setup.cpus = choice.cpus;
    plan.setup.bind_each_thread = choice.bind_each_thread;
    size_runs(plan, session.report.machine.cycles_per_second, show_step);
    return plan;
}

WorstExplainer* plan_explainer(const ProgramPlan& plan)
{
    return plan.program->measures_cycles ? plan.settings->explainer : nullptr;
}

double sized_min_time(const ProgramPlan& plan)
{
    // Meaningful only once size_runs has set ops_chosen_by; before that the plan does not count as
    // sized by time.
    if (plan.report.ops_chosen_by != RunLength::min_time) {
        return 0;
    }
    return std::max(plan.settings->run.min_time_seconds, plan.program->shortest_run_seconds);
}
