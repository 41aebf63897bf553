// The per-run figures of each program in a file written by `rtsuite run --json`.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "step_failure.h"
#include "suite_report.h"

// Every figure kind, preferred first; a run with a trimmed average has a p50 before it.
constexpr FigureKind figure_kinds[] = {FigureKind::p50_cycles, FigureKind::average_cycles,
                                       FigureKind::evaluation_seconds, FigureKind::trimmed_average_cycles};

// The same for a program whose p50 lies within a few counter steps (counter_resolution.h): a mean
// over each run's operations moves by less than a step, so the means come first, the trimmed one
// before the whole, which a few waits of the other thread's (or the host's) can double.
constexpr FigureKind figure_kinds_at_resolution[] = {FigureKind::trimmed_average_cycles, FigureKind::average_cycles,
                                                     FigureKind::p50_cycles, FigureKind::evaluation_seconds};

// The run's figure of that kind, or none when it does not record it.
std::optional<double> run_figure(const RunRecord& run, FigureKind kind);

// The figure's name, as the comparison's table and JSON give it.
const char* figure_name(FigureKind kind);

// How the records of the two sides, and of one side's files, are taken for one program's.
enum class ProgramMatch {
    name_and_placement, // a program at another placement is another program
    name                // by the program's name alone, whatever its placement
};

// Whether two records are of one program as match pairs them.
bool same_program(ProgramMatch match, const std::string& name, const std::string& placement,
                  const std::string& other_name, const std::string& other_placement);

// One program's record: its counted runs (those without a failure) and, for each kind of figure
// that every counted run records, the figure of each counted run.
struct ProgramFigures {
    std::string name;
    std::string placement; // empty when the record carries none
    int counted_runs = 0;
    std::map<FigureKind, std::vector<double>> samples;
    std::optional<std::uint64_t> counter_step = {}; // its file's; none where the file records none
};

// The program's name, with its placement in brackets where it has one.
std::string program_label(const std::string& name, const std::string& placement);

// Every program record of the run file, in its order. Throws StepFailure naming the file and what is
// wrong: what read_run_file refuses, an A/B session's file, or a second record of one program as
// match takes it.
std::vector<ProgramFigures> read_run_figures(const std::string& path, ProgramMatch match);

// One program over the files of one side, each file one invocation of `rtsuite run`: the files
// with counted runs of it, and for each kind of figure that every one of them records, each file's
// per-run figures.
struct SideFigures {
    std::string name;
    std::string placement; // matched by name alone, each placement of its files once, joined by "+"
    int invocations = 0;   // files with at least one counted run of the program
    int counted_runs = 0;  // over every file
    std::map<FigureKind, std::vector<std::vector<double>>> samples;
    std::optional<std::uint64_t> counter_step = {}; // the largest its files record; none where none does
};

// Every program of the files as match takes them, in the order they first appear, each file read by
// read_run_figures.
std::vector<SideFigures> read_side_figures(const std::vector<std::string>& paths, ProgramMatch match);
