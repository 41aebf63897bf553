/*
 * Writes one terminal line over and over, and works out the time left that it can carry. Callers
 * turn each program's report into counts with program_runs, estimate from all of them together,
 * and pass the result to show within a Progress. The line never ends in a newline, so the
 * destructor has to erase it before other output follows.
 */
#include "progress_line.h"

#include <cstdio>

#include "number_text.h"

namespace {

// Whole seconds below 100, whole minutes above: an estimate has no more digits than that.
std::string seconds_text(double seconds)
{
    // The limit is 99.5 because "%.0f" would round anything from there up to a third digit: 99.4
    // gives "99 s", 99.6 gives "2 min".
    return seconds < 99.5 ? format_number(seconds, "%.0f") + " s" : format_number(seconds / 60, "%.0f") + " min";
}

} // namespace

std::string progress_text(const Progress& progress)
{
    std::string text = "[";
    text += std::to_string(progress.place) + "/" + std::to_string(progress.programs) + "] ";
    text += std::string(progress.program) + " " + progress.step + ", " + std::to_string(progress.runs_done);
    if (progress.runs) {
        text += " of " + std::to_string(*progress.runs);
    }
    text += progress.runs_done == 1 && !progress.runs ? " run done" : " runs done";
    if (progress.time_left) {
        text +=
            (progress.time_left->bound ? ", up to " : ", about ") + seconds_text(progress.time_left->seconds) + " left";
    }
    return text;
}

ProgramRuns program_runs(const ProgramReport& program, int left)
{
    ProgramRuns runs{static_cast<int>(program.runs.size()), 0, left};
    for (const RunRecord& run : program.runs) {
        runs.seconds_done += run.elapsed_seconds;
    }
    return runs;
}

std::optional<double> estimated_seconds_left(const std::vector<ProgramRuns>& programs)
{
    int runs_done = 0;
    double seconds_done = 0;
    for (const ProgramRuns& program : programs) {
        runs_done += program.done;
        seconds_done += program.seconds_done;
    }
    if (runs_done == 0) {
        return std::nullopt;
    }
    double seconds_left = 0;
    for (const ProgramRuns& program : programs) {
        // With one program at 2 runs in 6 s and 3 left, and another with none done and 5 left,
        // both use 3 s a run: 9 + 15 = 24 s.
        const double seconds_per_run =
            program.done > 0 ? program.seconds_done / program.done : seconds_done / runs_done;
        seconds_left += seconds_per_run * program.left;
    }
    return seconds_left;
}

ProgressLine::ProgressLine(bool shown) : shown_(shown) {}

ProgressLine::~ProgressLine()
{
    if (shown_) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
    }
}

void ProgressLine::show(const Progress& progress) const
{
    if (!shown_) {
        return;
    }
    // The carriage return goes back to the first column and the escape sequence erases to the
    // line's end, so a shorter text leaves no tail of a longer one.
    std::fprintf(stderr, "\r\033[K%s", progress_text(progress).c_str());
    std::fflush(stderr);
}
