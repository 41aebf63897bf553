/*
 * Writes one line naming command and reason, then passes status back.
 */
#include "command_failure.h"

int command_failed(std::ostream& err, std::string_view command, const std::string& why, int status)
{
    err << "rtsuite" << (command.empty() ? "" : " ") << command << ": " << why << '\n';
    return status;
}
