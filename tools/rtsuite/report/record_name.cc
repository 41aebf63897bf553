#include "record_name.h"

std::string side_text(const SuiteReport& report, const ProgramReport& program)
{
    if (!program.side) {
        return "";
    }
    std::string options;
    if (report.session) {
        options = *program.side == "base" ? report.session->base.options : report.session->candidate.options;
    }
    return options.empty() ? *program.side : *program.side + ": " + options;
}

std::string record_name(const SuiteReport& report, const ProgramReport& program)
{
    const std::string side = side_text(report, program);
    return side.empty() ? program.name : program.name + " (" + side + ")";
}
