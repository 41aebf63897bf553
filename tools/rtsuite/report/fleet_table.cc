/*
 * Writes the fleet report as text and supplies the wording that the chart shares. fleet_table puts
 * the machine descriptions above the table and the notes below it, with each cell written by
 * fleet_cell_text. That function works out the row's comparison anew for each cell: row_figure
 * says which figure the row is judged on, and best_machine which cell is lowest on it. Both look
 * at cells through counted_cell, which hides missing and failed ones, so that neither can be a
 * base or a best.
 */
#include "fleet_table.h"

#include "cpu_list.h"
#include "number_text.h"
#include "value_names.h"

namespace {

// Nanoseconds as the cells write them: whole from 100 ns, one decimal below.
std::string ns_text(double ns)
{
    // The format is chosen before rounding, so 99.96 is written as 100.0 and 100 as 100.
    return format_number(ns, ns >= 100 ? "%.0f" : "%.1f");
}

// The row's cell of that machine when it has a figure that counts.
const FleetCell* counted_cell(const FleetRow& row, size_t machine)
{
    const std::optional<FleetCell>& cell = row.cells[machine];
    // The pointer is into the row itself and is good only as long as the row's cells stay in
    // place.
    return cell && !cell->failed ? &*cell : nullptr;
}

// The figure a row's cells are compared on: the baseline's, else the first counted cell's; "" for none.
std::string row_figure(const FleetReport& report, const FleetRow& row)
{
    // Where the baseline's cell is missing or failed, the row can still have a best cell: with avg
    // and then p50 in the remaining cells, it is judged on avg.
    if (const FleetCell* baseline = counted_cell(row, static_cast<size_t>(report.baseline))) {
        return baseline->figure;
    }
    for (size_t machine = 0; machine < row.cells.size(); ++machine) {
        if (const FleetCell* cell = counted_cell(row, machine)) {
            return cell->figure;
        }
    }
    return "";
}

// The machine whose cell of that figure is lowest, where two or more cells have it; else -1.
int best_machine(const FleetRow& row, const std::string& figure)
{
    int best = -1;
    int comparable = 0;
    for (size_t machine = 0; machine < row.cells.size(); ++machine) {
        const FleetCell* cell = counted_cell(row, machine);
        // A cell with another figure is passed over, since a p50 and an average cannot be ranked
        // against each other.
        if (cell == nullptr || cell->figure != figure) {
            continue;
        }
        ++comparable;
        // Only a strictly lower figure takes over, so the first of equals is kept: 900, 700, 700
        // gives index 1. best is only ever set to a counted cell, so the cell it names is present.
        if (best < 0 || cell->figure_ns < row.cells[static_cast<size_t>(best)]->figure_ns) {
            best = static_cast<int>(machine);
        }
    }
    // A cell with nothing to be compared with would be lowest by default, so it is not marked.
    return comparable >= 2 ? best : -1;
}

std::string governors_text(const MachineCheck& check)
{
    if (check.frequency_governors.empty()) {
        return "no cpufreq governor";
    }
    std::string text = "governor ";
    for (size_t index = 0; index < check.frequency_governors.size(); ++index) {
        text += (index == 0 ? "" : ", ") + check.frequency_governors[index];
    }
    return text;
}

// The processors are added only where the file holds a machine check, as they are recorded there.
std::string placement_text(const SuiteReport& file)
{
    const std::string placement = file.settings && file.settings->placement
                                      ? std::string(name_of(*file.settings->placement))
                                      : std::string("each program's own");
    return "placement " + placement +
           (file.machine.check ? " on " + format_cpu_list(file.machine.check->cpus_used) : std::string());
}

} // namespace

// Everything but the invocation count is read from the machine's first file, so the files have to
// be alive still when this is called.
std::string fleet_machine_line(const FleetMachine& machine)
{
    const SuiteReport& file = *machine.first;
    const MachineInfo& info = file.machine;
    std::string line = machine.name + ": " + (info.architecture.empty() ? "architecture not recorded" : info.architecture) +
                       ", " + info.cpu_model + " (" + std::to_string(info.cores) + " processors), kernel " +
                       info.kernel;
    // Without a check the line makes no statement about PREEMPT_RT, rather than claim its absence,
    // and says further on that the check was not recorded.
    if (info.check) {
        line += info.check->preempt_rt ? ", PREEMPT_RT" : ", without PREEMPT_RT";
    }
    line += ", " + placement_text(file);
    if (info.check) {
        line += ", " + governors_text(*info.check);
        // A hypervisor can be recorded without its name, in which case the brackets are left out.
        line += info.check->hypervisor ? ", under a hypervisor" + (info.check->hypervisor_name.empty()
                                                                       ? std::string()
                                                                       : " (" + info.check->hypervisor_name + ")")
                                       : ", no hypervisor";
    } else {
        line += ", machine check not recorded";
    }
    const std::string count = std::to_string(machine.invocations);
    return line + "; " + count + (machine.invocations == 1 ? " invocation" : " invocations");
}

std::string fleet_cell_text(const FleetReport& report, const FleetRow& row, size_t machine)
{
    const std::optional<FleetCell>& cell = row.cells[machine];
    if (!cell) {
        return "-";
    }
    const std::string count = " (" + std::to_string(cell->invocations) + ")";
    // Decided before any figure is written: a failed cell may hold a median of the invocations
    // that did work, and that is not shown.
    if (cell->failed) {
        return "FAILED" + count;
    }
    std::string text = ns_text(cell->figure_ns);
    // Three bare numbers stand for p50, p99 and max. Any other figure is written alone with its
    // name, as in "85.3 avg".
    if (cell->figure == "p50" && cell->p99_ns && cell->max_ns) {
        text += " / " + ns_text(*cell->p99_ns) + " / " + ns_text(*cell->max_ns);
    } else {
        text += " " + cell->figure;
    }
    text += count;
    const std::string figure = row_figure(report, row);
    const size_t baseline = static_cast<size_t>(report.baseline);
    const FleetCell* base = counted_cell(row, baseline);
    // A ratio needs a baseline cell that counts, has the same figure and is above zero, as it is
    // the divisor. 1000 ns against 800 gives x1.25, so more than 1 is slower. The baseline's own
    // cell has no ratio.
    if (machine != baseline && base != nullptr && base->figure == cell->figure && base->figure_ns > 0) {
        text += " x" + format_number(cell->figure_ns / base->figure_ns, "%.2f");
    }
    // A row without a best cell gives -1, which matches no machine.
    if (best_machine(row, figure) == static_cast<int>(machine)) {
        text += " *";
    }
    return text;
}

// The baseline's name is read by index, so the report must hold at least one machine.
std::vector<std::string> fleet_notes(const FleetReport& report)
{
    return {
        "each cell: p50 / p99 / max in ns of every operation pooled, or the table's ns/op figure (avg, eval) "
        "where the runs have no distribution; each the median over the machine's invocations, their number in "
        "brackets",
        "x: the ratio of the first figure to " + report.machines[static_cast<size_t>(report.baseline)].name +
            "'s (the baseline); *: the lowest of its row",
        "no verdict between machines: their runs differ in more than the machine; to judge a change on one "
        "machine, use rtsuite compare BASE NEW and its --drift allowance",
    };
}

std::string fleet_table(const FleetReport& report, TableStyle style)
{
    std::string text;
    for (const FleetMachine& machine : report.machines) {
        text += note_line(fleet_machine_line(machine), style);
    }
    text += style == TableStyle::markdown ? "\n" : "";
    // Begins with the header row. Each machine adds a heading and an alignment together, so that
    // the two stay equal in number.
    std::vector<TableRow> rows(1);
    std::vector<Align> alignments{Align::left};
    rows.front().push_back("program");
    for (const FleetMachine& machine : report.machines) {
        rows.front().push_back(machine.name);
        alignments.push_back(Align::right);
    }
    for (const FleetRow& row : report.rows) {
        TableRow& cells = rows.emplace_back();
        cells.push_back(row.program);
        for (size_t machine = 0; machine < report.machines.size(); ++machine) {
            cells.push_back(fleet_cell_text(report, row, machine));
        }
    }
    text += styled_table(rows, alignments, style);
    // Sets the notes apart from the table, since Markdown can take a line directly below a table
    // for another row.
    text += style == TableStyle::markdown ? "\n" : "";
    for (const std::string& note : fleet_notes(report)) {
        text += note_line(note, style);
    }
    return text;
}
