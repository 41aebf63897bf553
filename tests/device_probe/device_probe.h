// What the device tests and the device benchmark both ask about the echo device's path and its
// manager's memory, and the clock they time its answers with.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>

#include "device_path.h"

// Seconds on the monotonic clock, for timing answers.
double seconds_now();

// Wait until the condition holds, polling every few milliseconds. False after the limit.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// How many mounts lie on the device path, one on the other.
int mounts_on_device_path();

// True while something is mounted on the device path.
bool device_mounted();

// True while a mount on the device path answers (a manager serves it, not a dead mount).
bool device_served();

// True while the device path exists in any form (a dead mount counts).
bool device_path_exists();

// A process's resident memory in KiB (VmRSS), or -1 when it cannot be read.
long resident_kib(pid_t process);
