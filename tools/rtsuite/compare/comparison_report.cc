#include "comparison_report.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "text_table.h"

namespace {

// Below these counted runs on a side, the U test is too weak to trust, or merely weak.
constexpr int runs_for_significance = 5;
constexpr int runs_recommended = 9;

// The printf format of a figure's value; cycles are whole numbers or halves, seconds vary widely.
const char* value_format(FigureKind kind, bool signed_value)
{
    if (kind == FigureKind::evaluation_seconds) {
        return signed_value ? "%+.4g" : "%.4g";
    }
    return signed_value ? "%+.1f" : "%.1f";
}

std::string runs_cell(const ProgramComparison& program)
{
    const auto count = [](const std::optional<int>& runs) { return runs ? std::to_string(*runs) : "-"; };
    return count(program.base_runs) + "/" + count(program.new_runs);
}

// A cell of a compared program's figures, "-" for a program not compared.
template <std::string (*of)(const FigureChange& result)>
std::string compared(const ProgramComparison& program)
{
    return program.result ? of(*program.result) : "-";
}

// The table's columns, in their order; a program not compared has the reason in its verdict's place.
constexpr std::array<TableColumn<ProgramComparison>, 9> comparison_columns{{
    {"program", Align::left,
     [](const ProgramComparison& program) { return program_label(program.name, program.placement); }},
    {"figure", Align::left,
     compared<[](const FigureChange& result) { return std::string(figure_name(result.figure)); }>},
    {"runs", Align::right, runs_cell},
    {"base median", Align::right, compared<[](const FigureChange& result) {
         return format_number(result.base_median, value_format(result.figure, false));
     }>},
    {"new median", Align::right, compared<[](const FigureChange& result) {
         return format_number(result.new_median, value_format(result.figure, false));
     }>},
    {"change", Align::right,
     compared<[](const FigureChange& result) { return format_number(result.change * 100, "%+.1f%%"); }>},
    {"p-value", Align::right,
     compared<[](const FigureChange& result) { return format_number(result.p_value, "%.3g"); }>},
    {"shift", Align::right, compared<[](const FigureChange& result) {
         return format_number(result.shift, value_format(result.figure, true));
     }>},
    {"verdict", Align::left,
     [](const ProgramComparison& program) {
         return program.result ? std::string(verdict_name(program.result->verdict)) : program.not_compared;
     }},
}};

// What the number of runs allows the test to say, or empty when it is enough.
std::string runs_note(const ProgramComparison& program)
{
    if (!program.result) {
        return "";
    }
    const int fewer = std::min(*program.base_runs, *program.new_runs);
    const std::string counts = std::to_string(*program.base_runs) + " and " + std::to_string(*program.new_runs);
    const std::string label = program_label(program.name, program.placement);
    if (fewer < runs_for_significance) {
        return label + ": " + counts + " counted runs; with fewer than " + std::to_string(runs_for_significance) +
               " on a side the U test cannot reliably reach significance";
    }
    if (fewer < runs_recommended) {
        return label + ": " + counts + " counted runs; with fewer than " + std::to_string(runs_recommended) +
               " on a side more repetitions are recommended";
    }
    return "";
}

// Fields in the order a reader looks for them: what, how it moved, on how many runs.
nlohmann::ordered_json program_json(const ProgramComparison& program)
{
    nlohmann::ordered_json entry = {{"name", program.name}};
    if (!program.placement.empty()) {
        entry["placement"] = program.placement;
    }
    if (program.result) {
        const FigureChange& result = *program.result;
        entry["figure"] = figure_name(result.figure);
        entry["base_median"] = result.base_median;
        entry["new_median"] = result.new_median;
        entry["change"] = result.change;
        entry["p_value"] = result.p_value;
        entry["shift"] = result.shift;
        entry["verdict"] = verdict_name(result.verdict);
    } else {
        entry["reason"] = program.not_compared;
    }
    for (const auto& [key, runs] :
         {std::pair{"base_runs", program.base_runs}, std::pair{"new_runs", program.new_runs}}) {
        if (runs) {
            entry[key] = *runs;
        }
    }
    return entry;
}

} // namespace

std::string comparison_table(const std::vector<ProgramComparison>& programs, bool markdown)
{
    const TableStyle style = markdown ? TableStyle::markdown : TableStyle::terminal;
    std::string text = column_table<ProgramComparison>(comparison_columns, programs, style);
    std::string notes;
    for (const ProgramComparison& program : programs) {
        if (const std::string note = runs_note(program); !note.empty()) {
            notes += note_line(note, style);
        }
    }
    return notes.empty() ? text : text + "\n" + notes;
}

std::string comparison_json(const std::vector<ProgramComparison>& programs, const CompareSettings& settings)
{
    nlohmann::ordered_json compared = nlohmann::ordered_json::array();
    nlohmann::ordered_json not_compared = nlohmann::ordered_json::array();
    for (const ProgramComparison& program : programs) {
        (program.result ? compared : not_compared).push_back(program_json(program));
    }
    const nlohmann::ordered_json document = {
        {"base", settings.base_path}, {"new", settings.new_path},
        {"alpha", settings.alpha},    {"threshold_percent", settings.threshold_percent},
        {"programs", compared},       {"not_compared", not_compared}};
    return document.dump(2) + "\n";
}
