// rtsuite's commands, a row each, in the order --help lists them.
#pragma once

#include <span>

#include "command_row.h"

std::span<const CommandRow> command_table();
