#include "compared_figures.h"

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

std::string program_label(const std::string& name, const std::string& placement)
{
    return placement.empty() ? name : name + " (" + placement + ")";
}

std::vector<ProgramFigures> read_run_figures(const std::string& path)
{
    const SuiteReport report = read_run_file(path);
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
