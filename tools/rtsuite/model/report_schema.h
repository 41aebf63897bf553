// The version of the run file's layout, for its writer and its readers.
#pragma once

#include <cstdint>

// Written as "schema_version" by `rtsuite run --json`; files written before it carry none.
inline constexpr std::uint64_t report_schema_version = 1;
