// What the run file says of the machine and the build, and when the run began.
#pragma once

#include <string>

#include "machine_record.h"

// This machine and this build: host name, processor model, online cores, kernel, the cycle
// counter's rate and step, the version and the build type.
MachineInfo describe_machine();

// The local time now, as ISO 8601 with the offset from UTC: "2026-12-22T04:53:12+00:00".
std::string local_time_now();
