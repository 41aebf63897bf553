#include "comparison_report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <tuple>
#include <type_traits>
#include <utility>

#include "counter_resolution.h"
#include "field_table.h"
#include "number_text.h"
#include "text_table.h"
#include "value_names.h"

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

// "base/new", "-" for a side without the program.
std::string pair_cell(const std::optional<int>& base, const std::optional<int>& new_side)
{
    const auto count = [](const std::optional<int>& value) { return value ? std::to_string(*value) : "-"; };
    return count(base) + "/" + count(new_side);
}

// A bound of the change's interval in percent; an unbounded side says so.
std::string bound_text(double bound)
{
    if (std::isinf(bound)) {
        return bound < 0 ? "-inf" : "+inf";
    }
    return format_number(bound * 100, "%+.1f%%");
}

// A cell of a compared program's figures, "-" for a program not compared.
template <std::string (*of)(const FigureChange& result)>
std::string compared(const ProgramComparison& program)
{
    return program.result ? of(*program.result) : "-";
}

// The table's columns, in their order; a program not compared has the reason in its verdict's place.
constexpr std::array<TableColumn<ProgramComparison>, 11> comparison_columns{{
    {"program", Align::left, [](const ProgramComparison& program) { return comparison_label(program); }},
    {"figure", Align::left,
     compared<[](const FigureChange& result) { return std::string(figure_name(result.figure)); }>},
    {"files", Align::right,
     [](const ProgramComparison& program) { return pair_cell(program.base_invocations, program.new_invocations); }},
    {"runs", Align::right,
     [](const ProgramComparison& program) { return pair_cell(program.base_runs, program.new_runs); }},
    {"base median", Align::right, compared<[](const FigureChange& result) {
         return format_number(result.base_median, value_format(result.figure, false));
     }>},
    {"new median", Align::right, compared<[](const FigureChange& result) {
         return format_number(result.new_median, value_format(result.figure, false));
     }>},
    {"change", Align::right,
     compared<[](const FigureChange& result) { return format_number(result.change * 100, "%+.1f%%"); }>},
    {"interval", Align::right, compared<[](const FigureChange& result) {
         std::string interval = "[";
         interval += bound_text(result.interval.low) + ", " + bound_text(result.interval.high) + "]";
         return interval;
     }>},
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

// What the number of units (invocations or runs) allows the U test to say, or empty when it is enough.
std::string units_note(const ProgramComparison& program)
{
    if (!program.result) {
        return "";
    }
    const bool by_invocation = program.result->by_invocation;
    const int base = by_invocation ? *program.base_invocations : *program.base_runs;
    const int new_side = by_invocation ? *program.new_invocations : *program.new_runs;
    const std::string counts =
        std::to_string(base) + " and " + std::to_string(new_side) + (by_invocation ? " files" : " counted runs");
    const std::string label = comparison_label(program);
    if (std::min(base, new_side) < runs_for_significance) {
        return label + ": " + counts + "; with fewer than " + std::to_string(runs_for_significance) +
               " on a side the U test cannot reliably reach significance";
    }
    if (std::min(base, new_side) < runs_recommended) {
        return label + ": " + counts + "; with fewer than " + std::to_string(runs_recommended) + " on a side more " +
               (by_invocation ? "invocations" : "repetitions") + " are recommended";
    }
    return "";
}

// The programs judged on their runs (one file on a side) or on their invocations, as a list: all
// of them as "every program".
std::string program_list(const std::vector<ProgramComparison>& programs, bool by_invocation)
{
    std::vector<std::string> labels;
    size_t compared = 0;
    for (const ProgramComparison& program : programs) {
        compared += program.result ? 1 : 0;
        if (program.result && program.result->by_invocation == by_invocation) {
            labels.push_back(comparison_label(program));
        }
    }
    if (labels.empty()) {
        return "";
    }
    if (labels.size() == compared) {
        return "every program";
    }
    std::string which = labels.front();
    for (size_t i = 1; i < labels.size(); ++i) {
        which += ", " + labels[i];
    }
    return which;
}

// What the drift allowance does, said once for the programs judged on their runs and once for those
// judged on their invocations.
std::vector<std::string> drift_notes(const std::vector<ProgramComparison>& programs)
{
    const auto judged = std::find_if(programs.begin(), programs.end(),
                                     [](const ProgramComparison& program) { return program.result.has_value(); });
    if (judged == programs.end()) {
        return {};
    }
    const double drift_percent = judged->result->drift_percent; // the same for all
    const std::string allowance = "a change is called only when its interval lies beyond ±" +
                                  format_number(drift_percent, "%g") + " % (--drift), and is inconclusive within that";
    std::vector<std::string> notes;
    if (const std::string which = program_list(programs, false); !which.empty()) {
        notes.push_back("one file on a side for " + which +
                        ": its runs cannot show how far invocations drift apart, so " + allowance);
    }
    if (const std::string which = program_list(programs, true); !which.empty()) {
        notes.push_back("several files on a side for " + which +
                        ": the host's state drifts over minutes, so invocations taken apart differ by more than "
                        "each side's spread shows, and " +
                        allowance);
    }
    return notes;
}

// The comparison's records as its JSON holds them, each in the order a reader looks for them:
// what, how it moved, on how many runs.
constexpr auto fields_of(std::type_identity<ChangeInterval>)
{
    return std::tuple{field("low", &ChangeInterval::low), field("high", &ChangeInterval::high)};
}

constexpr auto fields_of(std::type_identity<FigureChange>)
{
    using C = FigureChange;
    return std::tuple{field("figure", &C::figure),
                      field("p50_counter_steps", &C::p50_counter_steps),
                      field("base_median", &C::base_median),
                      field("new_median", &C::new_median),
                      field("change", &C::change),
                      field("interval", &C::interval),
                      field("p_value", &C::p_value),
                      field("shift", &C::shift),
                      field("drift_percent", &C::drift_percent),
                      field("verdict", &C::verdict)};
}

// A program's counted runs and files on each side, where the side has the program.
constexpr auto run_count_fields = std::tuple{field_where_any("base_runs", &ProgramComparison::base_runs),
                                             field_where_any("new_runs", &ProgramComparison::new_runs),
                                             field_where_any("base_invocations", &ProgramComparison::base_invocations),
                                             field_where_any("new_invocations", &ProgramComparison::new_invocations)};

// The settings the comparison was made with.
constexpr auto settings_fields = std::tuple{
    field("base_files", &CompareSettings::base_paths), field("new_files", &CompareSettings::new_paths),
    field("alpha", &CompareSettings::alpha), field("threshold_percent", &CompareSettings::threshold_percent)};

// A record (a type with a list of fields).
template <class T>
concept HasFields = std::is_class_v<decltype(fields_of(std::type_identity<T>{}))>;

template <class T>
nlohmann::ordered_json to_json(const T& value);

// Write the record's fields into object, each value as to_json makes it.
template <class Record, class Fields>
void write_json_fields(nlohmann::ordered_json& object, const Record& record, const Fields& fields)
{
    write_fields(object, record, fields, [](const auto& member) { return to_json(member); });
}

// The value as the JSON holds it: a choice by its name, none as null; JSON has no infinity, so an
// unbounded side of an interval is null too, as the writer makes it.
template <class T>
nlohmann::ordered_json to_json(const T& value)
{
    if constexpr (HasFields<T>) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        write_json_fields(object, value, fields_of(std::type_identity<T>{}));
        return object;
    } else if constexpr (is_optional<T>) {
        return value ? to_json(*value) : nlohmann::ordered_json();
    } else if constexpr (std::is_enum_v<T>) {
        return std::string(name_of(value));
    } else {
        return value;
    }
}

nlohmann::ordered_json program_json(const ProgramComparison& program)
{
    nlohmann::ordered_json entry = {{"name", program.name}};
    if (program.new_placement) {
        // Matched by name alone, each side has a placement of its own.
        if (!program.placement.empty()) {
            entry["base_placement"] = program.placement;
        }
        if (!program.new_placement->empty()) {
            entry["new_placement"] = *program.new_placement;
        }
    } else if (!program.placement.empty()) {
        entry["placement"] = program.placement;
    }
    if (program.result) {
        write_json_fields(entry, *program.result, fields_of(std::type_identity<FigureChange>{}));
    } else {
        entry["reason"] = program.not_compared;
    }
    write_json_fields(entry, program, run_count_fields);
    return entry;
}

} // namespace

std::string comparison_table(const std::vector<ProgramComparison>& programs, bool markdown)
{
    const TableStyle style = markdown ? TableStyle::markdown : TableStyle::terminal;
    std::string text = column_table<ProgramComparison>(comparison_columns, programs, style);
    std::string notes;
    for (const ProgramComparison& program : programs) {
        if (program.result && program.result->p50_counter_steps) {
            notes += note_line(program_label(program.name, program.placement) + ": " +
                                   p50_at_resolution_text(*program.result->p50_counter_steps) + ", so compared on " +
                                   figure_at_resolution_text(program.result->figure),
                               style);
        }
        if (const std::string note = units_note(program); !note.empty()) {
            notes += note_line(note, style);
        }
    }
    for (const std::string& note : drift_notes(programs)) {
        notes += note_line(note, style);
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
    nlohmann::ordered_json document;
    // The two-file form keeps its one file a side under the names it always had.
    if (settings.base_paths.size() == 1 && settings.new_paths.size() == 1) {
        document["base"] = settings.base_paths.front();
        document["new"] = settings.new_paths.front();
    }
    write_json_fields(document, settings, settings_fields);
    document["programs"] = compared;
    document["not_compared"] = not_compared;
    return document.dump(2) + "\n";
}
