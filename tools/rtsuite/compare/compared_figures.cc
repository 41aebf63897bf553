#include "compared_figures.h"

#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "report_schema.h"

namespace {

using nlohmann::json;


// What is wrong at that place of the document (empty: the top level).
[[noreturn]] void refuse(const std::string& where, const std::string& what)
{
    throw FileError(where.empty() ? what : where + ": " + what);
}

const json& member(const json& object, const std::string& where, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end()) {
        refuse(where, std::string("no \"") + key + "\"");
    }
    return *found;
}

std::string string_member(const json& object, const std::string& where, const char* key)
{
    const json& value = member(object, where, key);
    if (!value.is_string()) {
        refuse(where, std::string("\"") + key + "\" is not a string");
    }
    return value.get<std::string>();
}

std::uint64_t unsigned_member(const json& object, const std::string& where, const char* key)
{
    const json& value = member(object, where, key);
    if (!value.is_number_unsigned()) {
        refuse(where, std::string("\"") + key + "\" is not an unsigned integer");
    }
    return value.get<std::uint64_t>();
}

// The list of objects under key, each with its place in the document.
std::vector<std::pair<const json*, std::string>> object_list(const json& object, const std::string& where, const char* key)
{
    const json& list = member(object, where, key);
    if (!list.is_array()) {
        refuse(where, std::string("\"") + key + "\" is not a list");
    }
    std::vector<std::pair<const json*, std::string>> items;
    const std::string prefix = (where.empty() ? "" : where + ".") + key;
    for (size_t index = 0; index < list.size(); ++index) {
        const std::string place = prefix + "[" + std::to_string(index) + "]";
        if (!list[index].is_object()) {
            refuse(place, "not an object");
        }
        items.emplace_back(&list[index], place);
    }
    return items;
}

// The figure of each kind that the counted run records.
std::map<FigureKind, double> run_figures(const json& run, const std::string& where)
{
    std::map<FigureKind, double> figures;
    const auto distribution = run.find("distribution");
    if (distribution != run.end() && !distribution->is_null()) {
        if (!distribution->is_object()) {
            refuse(where, "\"distribution\" is neither an object nor null");
        }
        figures[FigureKind::p50_cycles] = static_cast<double>(unsigned_member(*distribution, where + ".distribution", "p50"));
    }
    const auto results = object_list(run, where, "results");
    if (!results.empty()) {
        double sum = 0;
        for (const auto& [result, place] : results) {
            sum += static_cast<double>(unsigned_member(*result, place, "average"));
        }
        figures[FigureKind::average_cycles] = sum / static_cast<double>(results.size());
    }
    const json& seconds = member(run, where, "evaluation_seconds");
    if (seconds.is_number()) {
        figures[FigureKind::evaluation_seconds] = seconds.get<double>();
    } else if (!seconds.is_null()) {
        refuse(where, "\"evaluation_seconds\" is neither a number nor null");
    }
    return figures;
}

ProgramFigures program_figures(const json& program, const std::string& where)
{
    ProgramFigures figures;
    figures.name = string_member(program, where, "name");
    if (program.contains("placement")) {
        figures.placement = string_member(program, where, "placement");
    }
    for (const auto& [run, place] : object_list(program, where, "runs")) {
        if (!string_member(*run, place, "failure").empty()) {
            continue;
        }
        ++figures.counted_runs;
        for (const auto& [kind, value] : run_figures(*run, place)) {
            figures.samples[kind].push_back(value);
        }
    }
    // A kind that some counted run lacks would compare different runs in the two files.
    std::erase_if(figures.samples, [&](const auto& sample) {
        return sample.second.size() != static_cast<size_t>(figures.counted_runs);
    });
    return figures;
}

std::vector<ProgramFigures> document_figures(const json& document)
{
    if (!document.is_object()) {
        refuse("", "not a JSON object");
    }
    if (document.contains("schema_version") && document["schema_version"] != report_schema_version) {
        refuse("schema_version", document["schema_version"].dump() + " is not the version this rtsuite reads (" +
                                     std::to_string(report_schema_version) + ")");
    }
    std::vector<ProgramFigures> programs;
    std::set<std::pair<std::string, std::string>> seen;
    for (const auto& [program, place] : object_list(document, "", "programs")) {
        programs.push_back(program_figures(*program, place));
        if (!seen.insert({programs.back().name, programs.back().placement}).second) {
            refuse(place, "a second record of " + program_label(programs.back().name, programs.back().placement));
        }
    }
    return programs;
}

} // namespace

const char* figure_name(FigureKind kind)
{
    switch (kind) {
    case FigureKind::p50_cycles: return "p50 cycles";
    case FigureKind::average_cycles: return "average cycles";
    case FigureKind::evaluation_seconds: return "evaluation seconds";
    }
    return "";
}

std::string program_label(const std::string& name, const std::string& placement)
{
    return placement.empty() ? name : name + " (" + placement + ")";
}

std::vector<ProgramFigures> read_run_figures(const std::string& path)
{
    const std::string text = read_text_file(path);
    json document;
    try {
        document = json::parse(text);
    } catch (const json::parse_error& error) {
        throw FileError(path + ": not JSON: " + error.what());
    }
    try {
        return document_figures(document);
    } catch (const FileError& error) {
        throw FileError(path + ": " + error.what());
    }
}
