/*
 * Turns run files into figures that can be compared, in two stages. read_run_figures makes one
 * ProgramFigures per record of a file, and read_side_figures merges those of several files into
 * one SideFigures per program. same_program decides in both stages which records belong together.
 * Each stage also drops a figure kind that is not recorded throughout, so whatever kind remains
 * covers all the counted runs behind it.
 */
#include "compared_figures.h"

#include <algorithm>
#include <utility>

#include "aggregate.h"
#include "run_file.h"
#include "value_names.h"

namespace {

// The counted runs of the program and each kind of figure that every one of them records.
ProgramFigures program_figures(const ProgramReport& program, std::optional<std::uint64_t> counter_step)
{
    const std::string placement = program.placement ? std::string(name_of(*program.placement)) : "";
    ProgramFigures figures{program.name, placement, 0, {}, counter_step};
    for (const RunRecord& run : program.runs) {
        if (!run.failure.empty()) {
            // A failed run adds neither to the count nor to the samples, which keeps the two
            // comparable below.
            continue;
        }
        ++figures.counted_runs;
        for (const FigureKind kind : figure_kinds) {
            if (const auto figure = run_figure(run, kind)) {
                figures.samples[kind].push_back(*figure);
            }
        }
    }
    // A kind that some counted run lacks would compare different runs in the two files.
    std::erase_if(figures.samples, [&](const auto& sample) {
        // A run adds at most one figure per kind, so equal sizes mean that no counted run lacked
        // it: with 10 counted runs and 9 trimmed averages, the trimmed average goes.
        return sample.second.size() != static_cast<size_t>(figures.counted_runs);
    });
    return figures;
}

// The placements joined by "+", with placement added unless it is empty or among them.
std::string with_placement(const std::string& placements, const std::string& placement)
{
    // The added "+" at both ends make the search match whole placements only: "same" is found in
    // "+spread+same+", but "sam" is not.
    const std::string bounded = "+" + placements + "+";
    if (placement.empty() || bounded.find("+" + placement + "+") != std::string::npos) {
        return placements;
    }
    return placements.empty() ? placement : placements + "+" + placement;
}

} // namespace

bool same_program(ProgramMatch match, const std::string& name, const std::string& placement,
                  const std::string& other_name, const std::string& other_placement)
{
    return name == other_name && (match == ProgramMatch::name || placement == other_placement);
}

std::optional<double> run_figure(const RunRecord& run, FigureKind kind)
{
    switch (kind) {
    case FigureKind::p50_cycles:
        // A run without a distribution has no p50, which is kept apart from a p50 of 0.
        return run.distribution ? std::optional(static_cast<double>(run.distribution->p50)) : std::nullopt;
    case FigureKind::average_cycles:
        return mean_average(run);
    case FigureKind::trimmed_average_cycles:
        return trimmed_average(run);
    case FigureKind::evaluation_seconds:
        return run.evaluation_seconds;
    }
    // Reached only for a kind without a case above.
    return std::nullopt;
}

const char* figure_name(FigureKind kind)
{
    // data() drops the length, so the text from name_of has to end in a null and outlive this
    // call.
    return name_of(kind).data();
}

std::string program_label(const std::string& name, const std::string& placement)
{
    return placement.empty() ? name : name + " (" + placement + ")";
}

std::vector<ProgramFigures> read_run_figures(const std::string& path, ProgramMatch match)
{
    const SuiteReport report = read_run_file(path);
    // Its two sides are one program's records each, paired run by run: only judged as a session.
    if (report.session) {
        throw StepFailure(path + ": an A/B session's file, which compare takes alone");
    }
    std::vector<ProgramFigures> programs;
    for (size_t index = 0; index < report.programs.size(); ++index) {
        const ProgramFigures figures = program_figures(report.programs[index], report.machine.counter_step_cycles);
        const bool seen = std::any_of(programs.begin(), programs.end(), [&](const ProgramFigures& earlier) {
            // By name alone, one file holding a program at two placements is refused here, though
            // by name and placement the same file is accepted.
            return same_program(match, earlier.name, earlier.placement, figures.name, figures.placement);
        });
        if (seen) {
            // The index counts from 0, as positions in the file's programs array do.
            throw StepFailure(path + ": programs[" + std::to_string(index) + "]: a second record of " +
                              program_label(figures.name, figures.placement) +
                              (match == ProgramMatch::name ? ", which --match name cannot tell from the first" : ""));
        }
        programs.push_back(figures);
    }
    return programs;
}

std::vector<SideFigures> read_side_figures(const std::vector<std::string>& paths, ProgramMatch match)
{
    std::vector<SideFigures> side;
    for (const std::string& path : paths) {
        for (const ProgramFigures& program : read_run_figures(path, match)) {
            auto found = std::find_if(side.begin(), side.end(), [&](const SideFigures& known) {
                return same_program(match, known.name, known.placement, program.name, program.placement);
            });
            if (found == side.end()) {
                // insert may move the elements, so found takes the iterator it returns; the lines
                // below write through it.
                found = side.insert(side.end(), {program.name, program.placement, 0, 0, {}, {}});
            }
            // Matched by name and placement this changes nothing, as the two are equal. By name
            // alone, "spread" followed by "same" becomes "spread+same".
            found->placement = with_placement(found->placement, program.placement);
            // An optional without a value orders below every step.
            found->counter_step = std::max(found->counter_step, program.counter_step);
            // A program whose runs all failed stays listed with its placement and counter step,
            // but its file is not an invocation, or the size check at the end would drop every
            // kind.
            if (program.counted_runs == 0) {
                continue;
            }
            // read_run_figures refuses a second record of a program, so one file adds at most one
            // here.
            ++found->invocations;
            found->counted_runs += program.counted_runs;
            for (const auto& [kind, values] : program.samples) {
                // Each file's figures stay a vector of their own, so that a median per invocation
                // can still be taken later.
                found->samples[kind].push_back(values);
            }
        }
    }
    // A kind that one invocation lacks would compare other invocations than the side holds.
    for (SideFigures& program : side) {
        std::erase_if(program.samples, [&](const auto& sample) {
            // Three invocations of which two recorded a kind give 2 against 3, and the kind is
            // dropped.
            return sample.second.size() != static_cast<size_t>(program.invocations);
        });
    }
    return side;
}
