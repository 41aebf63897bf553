#include "report_header.h"

#include <algorithm>
#include <cctype>

namespace {

const std::string not_recorded = "not recorded";

// Whether a shell takes the argument as it is: letters, digits and punctuation it gives no meaning.
bool needs_no_quotes(const std::string& argument)
{
    return !argument.empty() && std::all_of(argument.begin(), argument.end(), [](unsigned char c) {
        return std::isalnum(c) || std::string_view("%+,-./:=@_").find(static_cast<char>(c)) != std::string_view::npos;
    });
}

// The argument as a shell reads it back: as it is, else in single quotes, each quote in it closed,
// escaped and opened again.
std::string shell_quoted(const std::string& argument)
{
    if (needs_no_quotes(argument)) {
        return argument;
    }
    std::string quoted = "'";
    for (const char c : argument) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// The programs' build and the counter they read: "aarch64 build, counter arm-cntvct (cycles)".
std::string counter_text(const MachineInfo& machine)
{
    if (!machine.counter) {
        return "counter " + not_recorded;
    }
    return machine.architecture + " build, counter " + counter_source_name(*machine.counter) + " (" +
           counter_unit(*machine.counter) + ")";
}

std::string machine_line(const MachineInfo& machine)
{
    std::string line = (machine.host_name.empty() ? "host " + not_recorded : machine.host_name) + ": " +
                       machine.cpu_model + " (" + std::to_string(machine.cores) + " processors), " + machine.kernel +
                       ", " + counter_text(machine);
    if (!machine.check) {
        return line + ", machine check " + not_recorded;
    }
    line += machine.check->preempt_rt ? ", PREEMPT_RT" : ", without PREEMPT_RT";
    if (machine.check->hypervisor) {
        line += ", under a hypervisor" +
                (machine.check->hypervisor_name.empty() ? "" : " (" + machine.check->hypervisor_name + ")");
    } else {
        line += ", no hypervisor";
    }
    return line;
}

} // namespace

std::string shell_command_line(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) {
            line += ' ';
        }
        line += shell_quoted(argument);
    }
    return line;
}

std::vector<std::string> report_header_lines(const SuiteReport& report)
{
    const MachineInfo& machine = report.machine;
    const std::string version = machine.rtsuite_version.empty() ? not_recorded : machine.rtsuite_version;
    return {
        machine_line(machine),
        (report.date.empty() ? "date " + not_recorded : report.date) + ", rtsuite " + version +
            (machine.build_type.empty() ? "" : " (" + machine.build_type + ")"),
        "command line: " + (report.command_line.empty() ? not_recorded : shell_command_line(report.command_line)),
    };
}
