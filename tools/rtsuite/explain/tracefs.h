// The kernel's tracing file system at /sys/kernel/tracing (never through debugfs): whether it is
// mounted, mounting and unmounting it, and writing and reading its files with the system's reason
// when that fails.
#pragma once

#include <stdexcept>
#include <string>

// Where tracefs is mounted and looked for.
inline constexpr const char* tracefs_path = "/sys/kernel/tracing";

// Tracing cannot be done or has failed; what() says which step and why.
struct TraceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Whether path is the root of a mounted tracefs.
bool is_tracefs(const std::string& path);

// Whether the kernel knows the tracefs file system (/proc/filesystems).
bool kernel_has_tracefs();

// Mount tracefs at tracefs_path; throws TraceError "cannot mount tracefs at PATH: reason".
void mount_tracefs();

// Unmount tracefs_path; false (and nothing changed) when it is busy or cannot be unmounted.
bool unmount_tracefs();

// Write text to a tracefs file in one write, as a shell's echo does; throws TraceError
// "cannot write TEXT to PATH: reason".
void write_trace_file(const std::string& path, const std::string& text);

// The whole content of a tracefs file; throws TraceError "cannot read PATH: reason".
std::string read_trace_file(const std::string& path);
