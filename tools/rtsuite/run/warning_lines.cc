/*
 * Turns the facts gathered over a session into sentences for the reader of the report. The small
 * helpers word numbers, processor lists and name lists, and line joins an observation and its
 * consequence into one warning. The public functions each cover one source of doubt and return
 * nothing when no threshold is crossed, while session_warnings calls those for the machine, the
 * placements and the variation and appends scheduling lines made earlier. They only read their
 * arguments and share no changing state.
 */
#include "warning_lines.h"

#include <algorithm>
#include <iterator>

#include "cpu_list.h"
#include "number_text.h"

namespace {

// The clock source that reads the same counter as the programs.
#if defined(__aarch64__)
constexpr std::string_view counter_clocksource = "arch_sys_counter";
#else
constexpr std::string_view counter_clocksource = "tsc";
#endif

constexpr std::string_view prefix = "warning: ";

std::string one_decimal(double value)
{
    return format_number(value, "%.1f");
}

std::string processors(const std::vector<int>& cpus)
{
    return (cpus.size() == 1 ? "processor " : "processors ") + format_cpu_list(cpus);
}

// One warning: what was seen, and what it does to the figures.
std::string line(std::string_view seen, std::string_view meaning)
{
    // Callers pass both halves without closing punctuation: "A" and "B" become "warning: A, so B."
    return std::string(prefix) + std::string(seen) + ", so " + std::string(meaning) + ".";
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        // The test for the first name comes before the test for the last, so a single name, which
        // is both, gets no " and ".
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return text;
}

} // namespace

std::vector<std::string> machine_warnings(const MachineCheck& check)
{
    std::vector<std::string> lines;
    if (check.hypervisor) {
        const std::string name = check.hypervisor_name.empty() ? "" : " (" + check.hypervisor_name + ")";
        lines.push_back(line("the machine runs under a hypervisor" + name +
                                 ", which can delay any operation (steal time, emulated timers)",
                             "compare its figures only with runs on the same host"));
    }
    // The comparison is strict: a steal of exactly 0.5 % gives no line.
    if (check.steal_percent > steal_warning_percent) {
        lines.push_back(line("the host took " + one_decimal(check.steal_percent) + " % of the used processors' time",
                             "the operations it interrupted count the host's work too"));
    }
    const std::string counter_meaning = "cycles may not compare between processors or runs";
    // At most one clock source line comes out, and a change during the run takes precedence over a
    // wrong source at the start. When both readings are empty, neither branch applies and nothing
    // is said.
    if (check.clocksource_at_start != check.clocksource_at_end) {
        lines.push_back(line("the clock source changed from " + check.clocksource_at_start + " to " +
                                 check.clocksource_at_end +
                                 " during the run, as the kernel stopped trusting the cycle counter",
                             counter_meaning));
    } else if (!check.clocksource_at_start.empty() && check.clocksource_at_start != counter_clocksource) {
        lines.push_back(line("the clock source is " + check.clocksource_at_start + ", not " +
                                 std::string(counter_clocksource) + ", as the kernel does not trust the cycle counter",
                             counter_meaning));
    }
    if (check.constant_tsc == false) {
        lines.push_back(line("the cycle counter lacks constant_tsc",
                             "its rate follows the processor's clock speed and cycles do not convert to time"));
    }
    if (check.nonstop_tsc == false) {
        lines.push_back(line("the cycle counter lacks nonstop_tsc",
                             "it can stop in deep idle states and a span that waits may count short"));
    }
    std::vector<std::string> slow_governors;
    // Every governor other than performance is kept, in the order the check lists them; an empty
    // list of governors gives no warning.
    std::copy_if(check.frequency_governors.begin(), check.frequency_governors.end(), std::back_inserter(slow_governors),
                 [](const std::string& governor) { return governor != "performance"; });
    if (!slow_governors.empty()) {
        lines.push_back(
            line((slow_governors.size() == 1 ? "the frequency governor is " : "the frequency governors are ") +
                     listed(slow_governors) + ", not performance",
                 "the processors' clock can change speed during the run and the same work takes a "
                 "varying number of cycles"));
    }
    // With 8 processors online and 2 used, 6 are left free, so a load of 6.5 at the start warns
    // and 6.0 does not. The subtraction relies on cpus_used holding each processor once;
    // end_session removes duplicates before the check is made.
    const int processors_unused = check.processors_online - static_cast<int>(check.cpus_used.size());
    // A count of 0 is taken as not known and switches off both load warnings. Without this, 2 used
    // processors would give -2 free ones, and even an idle machine would be warned about.
    const bool online_known = check.processors_online > 0;
    if (online_known && check.load_average_1min_at_start > processors_unused) {
        lines.push_back(line("the load average was " + one_decimal(check.load_average_1min_at_start) +
                                 " at the start, more than the " + std::to_string(processors_unused) +
                                 (processors_unused == 1 ? " processor" : " processors") + " the run left free",
                             "other work competed with the programs for the processors they ran on"));
    }
    // At the end the load counts the run's own threads too, about one per processor used.
    if (online_known && check.load_average_1min_at_end > check.processors_online) {
        lines.push_back(line("the load average was " + one_decimal(check.load_average_1min_at_end) +
                                 " at the end, more than the " + std::to_string(check.processors_online) +
                                 " processors online",
                             "other work competed with the run for processors"));
    }
    // A negative busiest_sibling stands for no sibling to report, so the number is tested before
    // it is printed as a processor.
    if (check.busiest_sibling >= 0 && check.busiest_sibling_busy_percent > sibling_busy_warning_percent) {
        lines.push_back(line("processor " + std::to_string(check.busiest_sibling) +
                                 ", an SMT sibling of a processor used, was " +
                                 one_decimal(check.busiest_sibling_busy_percent) + " % busy during the run",
                             "operations on that core ran slower"));
    }
    if (!check.preempt_rt) {
        lines.push_back(line("the kernel lacks PREEMPT_RT",
                             "interrupt handlers and non-preemptible kernel sections can delay any operation and the "
                             "tail (p99, maximum) is not a real-time kernel's"));
    }
    std::vector<int> used_not_isolated;
    // std::set_difference needs both lists sorted the same way. Used processors 1, 2, 3 with 2, 3
    // isolated leave 1, the only one named as sharing the system's work.
    std::set_difference(check.cpus_used.begin(), check.cpus_used.end(), check.isolated_cpus.begin(),
                        check.isolated_cpus.end(), std::back_inserter(used_not_isolated));
    // On a machine that isolates nothing, every used processor is left in the difference, so the
    // isolated list must be tested too or the warning would always appear there.
    if (!check.isolated_cpus.empty() && !used_not_isolated.empty()) {
        lines.push_back(line(processors(check.isolated_cpus) + (check.isolated_cpus.size() == 1 ? " is" : " are") +
                                 " isolated but the run used " + format_cpu_list(used_not_isolated) +
                                 ", which share the rest of the system's work",
                             "the figures include its interruptions (--cpus " + format_cpu_list(check.isolated_cpus) +
                                 " would use the isolated ones)"));
    }
    return lines;
}

std::vector<std::string> placement_warnings(std::string_view program, const CpuChoice& choice, int threads)
{
    const std::string name(program);
    std::vector<std::string> lines;
    // The three tests are independent, so one program can get up to three lines, in this order.
    if (choice.wraps_around) {
        lines.push_back(
            line(name + " had " + std::to_string(threads) + " measuring threads on " + processors(choice.cpus),
                 "they shared processors and its figures include switches between them"));
    }
    if (choice.shares_core) {
        lines.push_back(line(name + " ran on " + processors(choice.cpus) + ", which include SMT siblings",
                             "its threads shared a core's execution units and its operations ran slower than on "
                             "separate cores"));
    }
    if (choice.uses_processor_0) {
        lines.push_back(line(name + " ran on processor 0, where interrupts and housekeeping land",
                             "some of its operations are longer"));
    }
    return lines;
}

std::optional<std::string> run_variation_warning_line(const std::vector<FigureVariation>& programs)
{
    // Each kind of figure in the order it first comes, with its programs' "7.4 % (semlock)".
    std::vector<std::pair<std::string_view, std::vector<std::string>>> figures;
    // Programs at or below the threshold are dropped first, and the rest are grouped by kind of
    // figure. The search is linear over a vector, not a sorted map, so that the kinds keep the
    // order in which they first come.
    for (const FigureVariation& program : programs) {
        if (program.variation <= run_variation_warning) {
            continue;
        }
        auto figure = std::find_if(figures.begin(), figures.end(),
                                   [&](const auto& listed_figure) { return listed_figure.first == program.figure; });
        if (figure == figures.end()) {
            // The insertion may move the vector's elements and make older iterators invalid;
            // taking the returned one keeps figure usable for the push_back below.
            figure = figures.insert(figures.end(), {program.figure, {}});
        }
        // The variation is a fraction: 0.074 is printed as "7.4 %".
        figure->second.push_back(one_decimal(program.variation * 100) + " % (" + program.program + ")");
    }
    if (figures.empty()) {
        return std::nullopt;
    }
    // The first kind opens the sentence and the loop appends the others in short form: "the
    // per-run p50 varies between runs (coefficient of variation) by 7.4 % (x) and 6.0 % (y), the
    // average by 9.1 % (z)". The early return above guarantees that front() exists.
    std::string seen = "the per-run " + std::string(figures.front().first) +
                       " varies between runs (coefficient of variation) by " + listed(figures.front().second);
    for (auto figure = figures.begin() + 1; figure != figures.end(); ++figure) {
        seen += ", the ";
        seen += figure->first;
        seen += " by " + listed(figure->second);
    }
    return line(seen, "a single run's figure does not repeat on this machine");
}

std::string interrupted_line(int finished, int programs, const std::vector<ShortRow>& short_rows, int repeat)
{
    // This is a note and not a warning, so it is built without line and carries no "warning: "
    // prefix.
    std::string text =
        "interrupted: " + std::to_string(finished) + " of " + std::to_string(programs) + " programs finished";
    if (short_rows.empty()) {
        return text;
    }
    std::vector<std::string> rows;
    for (const ShortRow& row : short_rows) {
        rows.push_back(std::to_string(row.runs) + " (" + row.program + ")");
    }
    // With a repeat of 5 and two short rows, the ending reads "hold fewer runs than 5: 2 (x) and 1
    // (y)".
    return text + "; the rows of the others hold fewer runs than " + std::to_string(repeat) + ": " + listed(rows);
}

std::vector<std::string> scheduling_warnings(const ProgramReport& program, int priority)
{
    const SchedulingState wanted{"SCHED_FIFO", priority};
    std::vector<std::string> lines;
    for (size_t i = 0; i < program.runs.size(); ++i) {
        const std::optional<SchedulingState>& got = program.runs[i].scheduling;
        // A run with no scheduling state recorded is passed over, since nothing is known to
        // differ. The index is raised by one in the text, so the first run is called run 1.
        if (got && *got != wanted) {
            lines.push_back(line(program.name + " run " + std::to_string(i + 1) + " ran under " + got->policy + " " +
                                     std::to_string(got->priority) + ", not " + wanted.policy + " " +
                                     std::to_string(wanted.priority),
                                 "its figures are not comparable with the others"));
        }
    }
    return lines;
}

std::vector<std::string> session_warnings(const MachineCheck& check, const std::vector<ProgramPlacement>& placements,
                                          const std::vector<FigureVariation>& variations,
                                          const std::vector<std::string>& scheduling_lines)
{
    std::vector<std::string> warnings = machine_warnings(check);
    for (const ProgramPlacement& placement : placements) {
        // Each program's placement lines stay together, in the order the placements were recorded.
        const auto lines = placement_warnings(placement.program, placement.choice, placement.threads);
        warnings.insert(warnings.end(), lines.begin(), lines.end());
    }
    if (const auto variation_line = run_variation_warning_line(variations)) {
        warnings.push_back(*variation_line);
    }
    // These lines come fully worded, prefix included where scheduling_warnings made them, so they
    // are appended unchanged.
    warnings.insert(warnings.end(), scheduling_lines.begin(), scheduling_lines.end());
    return warnings;
}
