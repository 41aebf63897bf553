// The progress line on standard error while a session runs: the running program's place among
// all, its step, the runs done and an estimate of the time left.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "suite_report.h"

// The seconds a session still takes, as its progress line says them.
struct TimeLeft {
    double seconds;
    bool bound; // a most it can take ("up to"), not an estimate ("about")
};

// Where a session is.
struct Progress {
    int place = 0; // of the running program among all, from 1
    int programs = 0;
    std::string_view program;
    std::string step;        // "run 4 of 5", "probe run", "pair 3 of at most 200"
    int runs_done = 0;       // counted runs of the whole session; probe runs do not count
    std::optional<int> runs; // in all, where it is known before they are taken
    std::optional<TimeLeft> time_left;
};

// "[4/9] sigpong run 4 of 5, 31 of 45 runs done, about 12 s left".
std::string progress_text(const Progress& progress);

// A program's counted runs: those done and how many it has left.
struct ProgramRuns {
    int done = 0;
    double seconds_done = 0; // their elapsed time together
    int left = 0;
};

// The program's runs in its report so far, with left more to come.
ProgramRuns program_runs(const ProgramReport& program, int left);

// The seconds the runs left take: each program's at the mean of its own runs done, those of a
// program without one at the mean of every run done. None before the first run is done.
std::optional<double> estimated_seconds_left(const std::vector<ProgramRuns>& programs);

class ProgressLine {
public:
    explicit ProgressLine(bool shown);
    // Clears the line, at a stop too.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Writes the line over the one before.
    void show(const Progress& progress) const;

private:
    bool shown_;
};
