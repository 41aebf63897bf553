// How rtsuite's commands end: their exit statuses, and the one form in which a command says which
// step failed and why.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

// A run failed or a report could not be written after it (compare: a program became slower).
inline constexpr int exit_failed = 1;
// A usage error, a setting that cannot be had (refused before any run), or an input file that cannot
// be read or is not a run file; CLI11's own codes are its internal numbers, so its errors end with
// this too.
inline constexpr int exit_refused = 2;

// Say on err which step of the command failed and why, "rtsuite COMMAND: WHY" ("rtsuite: WHY" for
// no command), and return status.
int command_failed(std::ostream& err, std::string_view command, const std::string& why, int status);
