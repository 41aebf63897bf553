#include "warning_lines.h"

#include <algorithm>
#include <iterator>

#include "cpu_list.h"
#include "text_table.h"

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

std::string line(std::string_view text)
{
    return std::string(prefix) + std::string(text);
}

} // namespace

std::vector<std::string> machine_warnings(const MachineCheck& check)
{
    std::vector<std::string> lines;
    if (check.hypervisor) {
        const std::string name = check.hypervisor_name.empty() ? "" : " (" + check.hypervisor_name + ")";
        lines.push_back(line("running under a hypervisor" + name +
                             ": the host can delay any operation (steal time, emulated timers), so compare figures only "
                             "with runs on the same host"));
    }
    if (check.steal_percent > steal_warning_percent) {
        lines.push_back(line(one_decimal(check.steal_percent) +
                             " % of the used processors' time was stolen by the host: the operations it interrupted "
                             "count the host's work too"));
    }
    const std::string counter_meaning = "so cycles may not compare between processors or runs";
    if (check.clocksource_at_start != check.clocksource_at_end) {
        lines.push_back(line("clock source changed from " + check.clocksource_at_start + " to " + check.clocksource_at_end +
                             " during the run: the kernel stopped trusting the cycle counter, " + counter_meaning));
    } else if (!check.clocksource_at_start.empty() && check.clocksource_at_start != counter_clocksource) {
        lines.push_back(line("clock source " + check.clocksource_at_start + ", not " + std::string(counter_clocksource) +
                             ": the kernel does not trust the cycle counter, " + counter_meaning));
    }
    if (check.constant_tsc == false) {
        lines.push_back(line("cycle counter without constant_tsc: its rate follows the processor's clock speed, so cycles "
                             "do not convert to time"));
    }
    if (check.nonstop_tsc == false) {
        lines.push_back(line("cycle counter without nonstop_tsc: it can stop in deep idle states, so a span that waits "
                             "may count short"));
    }
    std::vector<std::string> slow_governors;
    std::copy_if(check.frequency_governors.begin(), check.frequency_governors.end(), std::back_inserter(slow_governors),
                 [](const std::string& governor) { return governor != "performance"; });
    if (!slow_governors.empty()) {
        std::string names;
        for (const std::string& governor : slow_governors) {
            names += (names.empty() ? "" : ",") + governor;
        }
        lines.push_back(line("frequency governor " + names +
                             ", not performance: the processors' clock can change speed during the run, so the same "
                             "work takes a varying number of cycles"));
    }
    const int processors_unused = check.processors_online - static_cast<int>(check.cpus_used.size());
    const bool online_known = check.processors_online > 0;
    if (online_known && check.load_average_1min_at_start > processors_unused) {
        lines.push_back(line("load average " + one_decimal(check.load_average_1min_at_start) + " at the start, above the " +
                             std::to_string(processors_unused) + (processors_unused == 1 ? " processor" : " processors") +
                             " the run does not use: other work competes for the processors used"));
    }
    // At the end the load counts the run's own threads too, about one per processor used.
    if (online_known && check.load_average_1min_at_end > check.processors_online) {
        lines.push_back(line("load average " + one_decimal(check.load_average_1min_at_end) + " at the end, above the " +
                             std::to_string(check.processors_online) +
                             " processors online: other work competed with the run for processors"));
    }
    if (check.busiest_sibling >= 0 && check.busiest_sibling_busy_percent > sibling_busy_warning_percent) {
        lines.push_back(line("processor " + std::to_string(check.busiest_sibling) +
                             ", an SMT sibling of a processor used, was " + one_decimal(check.busiest_sibling_busy_percent) +
                             " % busy during the run: it shares that core, so operations there ran slower"));
    }
    if (!check.preempt_rt) {
        lines.push_back(line("kernel without PREEMPT_RT: interrupt handlers and non-preemptible kernel sections can "
                             "delay any operation, so the tail (p99, maximum) is not a real-time kernel's"));
    }
    std::vector<int> used_not_isolated;
    std::set_difference(check.cpus_used.begin(), check.cpus_used.end(), check.isolated_cpus.begin(),
                        check.isolated_cpus.end(), std::back_inserter(used_not_isolated));
    if (!check.isolated_cpus.empty() && !used_not_isolated.empty()) {
        lines.push_back(line(processors(check.isolated_cpus) + (check.isolated_cpus.size() == 1 ? " is" : " are") +
                             " isolated but the run used " + format_cpu_list(used_not_isolated) +
                             ", which share the rest of the system's work (--cpus " +
                             format_cpu_list(check.isolated_cpus) + " would use the isolated ones)"));
    }
    return lines;
}

std::vector<std::string> placement_warnings(std::string_view program, const CpuChoice& choice, int threads)
{
    const std::string name = std::string(program) + ": ";
    std::vector<std::string> lines;
    if (choice.wraps_around) {
        lines.push_back(line(name + std::to_string(threads) + " measuring threads on " + processors(choice.cpus) +
                             ": the program wraps around, so threads share processors and their figures include "
                             "switches between them"));
    }
    if (choice.shares_core) {
        lines.push_back(line(name + processors(choice.cpus) +
                             " include SMT siblings: threads on one core share its execution units, so operations run "
                             "slower than on separate cores"));
    }
    if (choice.uses_processor_0) {
        lines.push_back(line(name + "runs on processor 0: interrupts and housekeeping land there and lengthen some "
                             "operations"));
    }
    return lines;
}

std::optional<std::string> run_variation_warning_line(std::string_view program, std::string_view figure,
                                                      double variation)
{
    if (variation <= run_variation_warning) {
        return std::nullopt;
    }
    return line(std::string(program) + ": the per-run " + std::string(figure) + " varies by " + one_decimal(variation * 100) +
                " % between runs (coefficient of variation): a single run's figure does not repeat on this machine");
}

std::vector<std::string> scheduling_warnings(const ProgramReport& program, int priority)
{
    const SchedulingState wanted{"SCHED_FIFO", priority};
    std::vector<std::string> lines;
    for (size_t i = 0; i < program.runs.size(); ++i) {
        const std::optional<SchedulingState>& got = program.runs[i].scheduling;
        if (got && *got != wanted) {
            lines.push_back(line(program.name + " run " + std::to_string(i + 1) + " ran under " + got->policy + " " +
                                 std::to_string(got->priority) + ", not " + wanted.policy + " " +
                                 std::to_string(wanted.priority) + ": its figures are not comparable with the others"));
        }
    }
    return lines;
}
