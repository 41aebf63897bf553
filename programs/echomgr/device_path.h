// The path under which the manager serves the echo device, for every program and test that uses it.
#pragma once

// Built in: the manager takes no arguments.
inline constexpr const char* device_path = "/dev/wmng";
