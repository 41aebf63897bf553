#include "compared_figures.h"

#include <algorithm>
#include <set>
#include <utility>

#include "aggregate.h"
#include "run_file.h"

namespace {

// The counted runs of the program and each kind of figure that every one of them records.
ProgramFigures program_figures(const ProgramReport& program)
{
    ProgramFigures figures{program.name, program.placement, 0, {}};
    for (const RunRecord& run : program.runs) {
        if (!run.failure.empty()) {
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
        return sample.second.size() != static_cast<size_t>(figures.counted_runs);
    });
    return figures;
}

} // namespace

std::optional<double> run_figure(const RunRecord& run, FigureKind kind)
{
    switch (kind) {
    case FigureKind::p50_cycles:
        return run.distribution ? std::optional(static_cast<double>(run.distribution->p50)) : std::nullopt;
    case FigureKind::average_cycles:
        return mean_average(run);
    case FigureKind::evaluation_seconds:
        return run.evaluation_seconds;
    }
    return std::nullopt;
}

const char* figure_name(FigureKind kind)
{
    switch (kind) {
    case FigureKind::p50_cycles:
        return "p50 cycles";
    case FigureKind::average_cycles:
        return "average cycles";
    case FigureKind::evaluation_seconds:
        return "evaluation seconds";
    }
    return "";
}

std::optional<FigureKind> figure_kind_named(const std::string& name)
{
    for (const FigureKind kind : figure_kinds) {
        if (name == figure_name(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

std::string program_label(const std::string& name, const std::string& placement)
{
    return placement.empty() ? name : name + " (" + placement + ")";
}

std::vector<ProgramFigures> read_run_figures(const std::string& path)
{
    const SuiteReport report = read_run_file(path);
    // Its two sides are one program's records each, paired run by run: only judged as a session.
    if (report.session) {
        throw StepFailure(path + ": an A/B session's file, which compare takes alone");
    }
    std::vector<ProgramFigures> programs;
    std::set<std::pair<std::string, std::string>> seen;
    for (size_t index = 0; index < report.programs.size(); ++index) {
        programs.push_back(program_figures(report.programs[index]));
        if (!seen.insert({programs.back().name, programs.back().placement}).second) {
            throw StepFailure(path + ": programs[" + std::to_string(index) + "]: a second record of " +
                              program_label(programs.back().name, programs.back().placement));
        }
    }
    return programs;
}

std::vector<SideFigures> read_side_figures(const std::vector<std::string>& paths)
{
    std::vector<SideFigures> side;
    for (const std::string& path : paths) {
        for (const ProgramFigures& program : read_run_figures(path)) {
            auto found = std::find_if(side.begin(), side.end(), [&](const SideFigures& known) {
                return known.name == program.name && known.placement == program.placement;
            });
            if (found == side.end()) {
                found = side.insert(side.end(), {program.name, program.placement, 0, 0, {}});
            }
            if (program.counted_runs == 0) {
                continue;
            }
            ++found->invocations;
            found->counted_runs += program.counted_runs;
            for (const auto& [kind, values] : program.samples) {
                found->samples[kind].push_back(values);
            }
        }
    }
    // A kind that one invocation lacks would compare other invocations than the side holds.
    for (SideFigures& program : side) {
        std::erase_if(program.samples, [&](const auto& sample) {
            return sample.second.size() != static_cast<size_t>(program.invocations);
        });
    }
    return side;
}
