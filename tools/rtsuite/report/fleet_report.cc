/*
 * Folds run files into one column per machine and one row per program. Each file is first assigned
 * to a machine by name, then the program names are gathered, and each program's records on a
 * machine are reduced by invocation_figures and pooled by pooled_cell into one cell. The baseline
 * comes last, because its name is looked up among the machines found. The report keeps pointers
 * into the caller's vector of files, which has to outlive it unchanged.
 */
#include "fleet_report.h"

#include <algorithm>

#include "aggregate.h"
#include "operation_figure.h"
#include "statistics.h"
#include "step_failure.h"

namespace {

// One invocation's figures of a program, before they are pooled.
struct InvocationFigures {
    bool failed = false;
    std::optional<OperationFigure> figure;
    std::optional<double> p99_ns;
    std::optional<double> max_ns;
};

// Cycles are converted with the rate of the file they come from, so that files with different
// counter rates can be pooled. At 2,500,000,000 cycles per second a cycle is 0.4 ns, and a p99 of
// 1000 cycles becomes 400 ns.
InvocationFigures invocation_figures(const SuiteReport& file, const ProgramReport& program)
{
    InvocationFigures figures;
    figures.failed = failed_runs(program) > 0 || program.sizing_failure.has_value();
    figures.figure = operation_figure(file, program);
    if (program.aggregate.distribution) {
        const double ns_per_cycle = 1e9 / static_cast<double>(file.machine.cycles_per_second);
        figures.p99_ns = static_cast<double>(program.aggregate.distribution->p99) * ns_per_cycle;
        figures.max_ns = static_cast<double>(program.aggregate.distribution->max) * ns_per_cycle;
    }
    return figures;
}

// The median of the values present, or none.
std::optional<double> median_present(const std::vector<std::optional<double>>& values)
{
    std::vector<double> present;
    for (const std::optional<double>& value : values) {
        if (value) {
            present.push_back(*value);
        }
    }
    // An empty list gives none here, so spread_of is not asked for the median of nothing.
    return present.empty() ? std::nullopt : std::optional(spread_of(present).median);
}

// The invocations pooled: each figure the median over those that have it, the figure named by the
// first of them (a machine's files that disagree on it are pooled on the first one's).
FleetCell pooled_cell(const std::vector<InvocationFigures>& invocations)
{
    FleetCell cell;
    // Counts failed records and those without a figure too, so the number can be larger than that
    // of the values behind the median.
    cell.invocations = static_cast<int>(invocations.size());
    std::vector<double> figures;
    std::vector<std::optional<double>> p99s, maxima;
    for (const InvocationFigures& invocation : invocations) {
        // Taken before the figure is looked at, so that a record without one still passes its
        // failure on to the cell.
        cell.failed = cell.failed || invocation.failed;
        if (!invocation.figure) {
            continue;
        }
        // The first figure found fixes the name. Invocations with avg, p50 and p50 give an avg
        // cell from the first alone, and the other two add neither figure nor tail.
        if (cell.figure.empty()) {
            cell.figure = invocation.figure->name;
        }
        if (cell.figure == invocation.figure->name) {
            figures.push_back(invocation.figure->ns);
            p99s.push_back(invocation.p99_ns);
            maxima.push_back(invocation.max_ns);
        }
    }
    if (cell.figure.empty()) {
        cell.failed = true; // no figure at all: nothing it ran counted
        return cell;
    }
    // There is at least one value here, as the invocation that set the name also matched it.
    cell.figure_ns = spread_of(figures).median;
    cell.p99_ns = median_present(p99s);
    cell.max_ns = median_present(maxima);
    return cell;
}

} // namespace

// This name is the key that groups files: equal labels make one machine whatever the hosts, and
// without labels one host under two kernels makes two machines.
std::string fleet_machine_name(const SuiteReport& file)
{
    if (file.label) {
        return *file.label;
    }
    return (file.machine.host_name.empty() ? std::string("unnamed") : file.machine.host_name) + " " +
           file.machine.kernel;
}

FleetReport fleet_report(const std::vector<SuiteReport>& files, const std::optional<std::string>& baseline)
{
    FleetReport report;
    // The machine of each file, in file order. An index stays good while report.machines grows,
    // where a pointer into it might not.
    std::vector<int> machine_of_file;
    for (const SuiteReport& file : files) {
        const std::string name = fleet_machine_name(file);
        auto machine = std::find_if(report.machines.begin(), report.machines.end(),
                                    [&](const FleetMachine& known) { return known.name == name; });
        if (machine == report.machines.end()) {
            // The count starts at 0 because the increment below takes in the first file as well.
            // push_back may move the elements, so the iterator is taken anew after it.
            report.machines.push_back({name, 0, &file});
            machine = report.machines.end() - 1;
        }
        ++machine->invocations;
        machine_of_file.push_back(static_cast<int>(machine - report.machines.begin()));
        report.any_failed = report.any_failed || !file.all_succeeded;
    }
    std::vector<std::string> programs;
    for (const SuiteReport& file : files) {
        for (const ProgramReport& program : file.programs) {
            if (std::find(programs.begin(), programs.end(), program.name) == programs.end()) {
                programs.push_back(program.name);
            }
        }
    }
    for (const std::string& name : programs) {
        FleetRow& row = report.rows.emplace_back();
        row.program = name;
        // One list per machine from the start, so that a machine that did not run the program
        // leaves an empty list and a cell's index remains its machine's index.
        std::vector<std::vector<InvocationFigures>> by_machine(report.machines.size());
        for (size_t file = 0; file < files.size(); ++file) {
            for (const ProgramReport& program : files[file].programs) {
                if (program.name == name) {
                    by_machine[static_cast<size_t>(machine_of_file[file])].push_back(
                        invocation_figures(files[file], program));
                }
            }
        }
        for (const std::vector<InvocationFigures>& invocations : by_machine) {
            row.cells.push_back(invocations.empty() ? std::nullopt : std::optional(pooled_cell(invocations)));
        }
    }
    if (baseline) {
        // The whole name has to match, which for a file without a label is host and kernel, not
        // the host alone.
        const auto found = std::find_if(report.machines.begin(), report.machines.end(),
                                        [&](const FleetMachine& machine) { return machine.name == *baseline; });
        if (found == report.machines.end()) {
            std::string known;
            for (const FleetMachine& machine : report.machines) {
                known += (known.empty() ? "" : ", ") + machine.name;
            }
            throw StepFailure("--baseline " + *baseline + ": no machine of that name among the files (" + known +
                              ")");
        }
        report.baseline = static_cast<int>(found - report.machines.begin());
    }
    return report;
}
