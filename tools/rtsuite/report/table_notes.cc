/*
 * Gathers the lines under the table from a finished report, which it only reads. table_notes goes
 * over the programs in several passes rather than one, so the failures of all programs stand
 * together and the explanations come last. Apart from the opening line on cycles, a note is added
 * only where the report holds something for it to tell.
 */
#include "table_notes.h"

#include <algorithm>

#include "distribution_merge.h"
#include "explanation_notes.h"
#include "figure_notes.h"
#include "number_text.h"
#include "record_name.h"

namespace {

// How close the pooled percentiles of histograms of that layout are to the exact ones.
std::string pooled_percentile_bound(HistogramLayout layout)
{
    switch (layout) {
    case HistogramLayout::log_linear:
        return "each at most " + format_number(100 * pooled_percentile_error, "%.1f") +
               " % above the exact percentile of every operation of every run";
    case HistogramLayout::power_of_two:
        return "each an estimate within a power-of-two bucket (a run file before version 7)";
    }
    // Reached only by a value outside the enumerators; each named layout returns above.
    return "";
}

// The note on the pooled percentiles of the report's distributions; none without distributions.
std::optional<std::string> pooled_percentile_note(const SuiteReport& report)
{
    for (const ProgramReport& program : report.programs) {
        if (program.aggregate.distribution) {
            // Returning at the first program with a distribution keeps this to one note for the
            // whole report.
            return "pooled p50, p99 and p99.9: " + pooled_percentile_bound(program.aggregate.histogram_layout);
        }
    }
    return std::nullopt;
}

// Keeps a note to one line: "a\nb\n" becomes "a b". Line ends turn into spaces first, so the loop
// below drops the trailing ones too.
std::string one_line(const std::string& text)
{
    std::string flat = text;
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    while (!flat.empty() && flat.back() == ' ') {
        flat.pop_back();
    }
    return flat;
}

std::string failure_note(const std::string& what, const std::string& failure, const std::string& err)
{
    return what + ": " + failure + (err.empty() ? "" : "; standard error: " + one_line(err));
}

} // namespace

std::vector<std::string> table_notes(const SuiteReport& report)
{
    std::vector<std::string> notes = {
        "cycles: avg is the programs' own, p50 to max pool every operation of every run; ns/op is the p50, else avg"};
    if (const auto note = pooled_percentile_note(report)) {
        notes.push_back(*note);
    }
    if (report.session) {
        notes.push_back("a side's ns/op is its median over the pairs of the runs' figure that ab judged (its base or "
                        "new median), where ab judged the program");
    }
    // Worked out once and used by both loops below; names[i] belongs to report.programs[i], so the
    // two must keep the same order and length.
    std::vector<std::string> names;
    for (const ProgramReport& program : report.programs) {
        names.push_back(record_name(report, program));
    }
    for (size_t index = 0; index < report.programs.size(); ++index) {
        const ProgramReport& program = report.programs[index];
        const std::string& name = names[index];
        // Either note may be absent; where both exist, the one on the operation comes before the
        // one on the resolution.
        for (const auto& note : {row_operation_note(report, program, name), resolution_note(report, program, name)}) {
            if (note) {
                notes.push_back(*note);
            }
        }
    }
    if (report.priority) {
        notes.push_back("every program ran under SCHED_FIFO at priority " + std::to_string(*report.priority));
    }
    for (size_t index = 0; index < report.programs.size(); ++index) {
        const ProgramReport& program = report.programs[index];
        const std::string& name = names[index];
        if (const auto& sizing = program.sizing_failure) {
            notes.push_back(failure_note(name + " " + sizing->run, sizing->failure, sizing->err));
        }
        for (size_t i = 0; i < program.runs.size(); ++i) {
            const RunRecord& run = program.runs[i];
            if (!run.failure.empty()) {
                // Runs are numbered from 1 in the text, so runs[0] is "run 1"; runs that succeeded
                // still count towards the number.
                notes.push_back(failure_note(name + " run " + std::to_string(i + 1), run.failure, run.err));
            }
        }
    }
    for (const ProgramReport& program : report.programs) {
        const std::vector<std::string> lines = explanation_notes(program);
        notes.insert(notes.end(), lines.begin(), lines.end());
    }
    return notes;
}
