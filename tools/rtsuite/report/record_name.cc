/*
 * Builds a record's display name around its side text, so a record without a side keeps the bare
 * program name.
 */
#include "record_name.h"

#include "value_names.h"

std::string side_text(const SuiteReport& report, const ProgramReport& program)
{
    if (!program.side) {
        return "";
    }
    // Stays empty when the report has no session, and the side then stands alone.
    std::string options;
    if (report.session) {
        options = *program.side == Side::base ? report.session->base.options : report.session->new_side.options;
    }
    const std::string side(name_of(*program.side));
    return options.empty() ? side : side + ": " + options;
}

std::string record_name(const SuiteReport& report, const ProgramReport& program)
{
    const std::string side = side_text(report, program);
    return side.empty() ? program.name : program.name + " (" + side + ")";
}
