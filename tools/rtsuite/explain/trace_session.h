// A trace session: a tracefs instance of its own under instances/, named "rtsuite-<pid>-<random>",
// with the x86-tsc clock (timestamps are readings of the programs' counter), record-tgid and the
// chosen events, recording the processors of one run at a time. It never touches the global buffer
// or another instance. On the kernel's tracefs it needs root; it also runs over a plain directory
// laid out like tracefs, which any user may make.
//
// Set-up refuses, before any run, with the reason: not root, no tracefs, no x86-tsc clock, an event
// the kernel lacks. tracefs is mounted at /sys/kernel/tracing if it is not (and unmounted again by
// the last session out); an instance left by a session whose process no longer lives is removed at
// set-up. The instance is removed when the session ends, when its set-up fails after making it, and
// by remove_trace_instance_now(), which a signal handler may call.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "counter_source.h"
#include "operation_causes.h"
#include "tracefs.h"

// Why no trace can be placed among the programs' readings of that counter: the session's x86-tsc
// clock counts the time-stamp counter, so only x86's programs share it. "" for that counter.
std::string trace_clock_refusal(CounterSource programs_counter);

// Every event that names a cause, "group:name". A hand-off costs five to seven of them.
const std::vector<std::string>& full_trace_events();

// The default: the full set without the events that a hand-off adds beyond its waking and its two
// switches (sched_wakeup, signal_generate, signal_deliver), so that tracing costs the run less.
const std::vector<std::string>& default_trace_events();

// What a recording holds.
struct TraceRecording {
    std::vector<int> cpus;                 // the processors recorded
    std::string text;                      // the instance's trace file
    std::map<int, std::uint64_t> overruns; // per processor recorded: events overwritten (per_cpu/cpuN/stats)
    std::uint64_t began = 0;               // a counter reading after tracing was on
    std::uint64_t ended = 0;               // one before it was off
};

// What a recording covers, for explain_operations: from after tracing was on until before it was
// off, its processors, and those whose buffer overwrote its oldest events.
TraceCoverage coverage_of(const TraceRecording& recording);

// Where a session makes its instance: the kernel's tracefs, or a plain directory laid out like it
// that stands for it. tracefs fills an instance's directory as it is made and empties it as it is
// removed, so a stand-in brings a making and a removal that do the same.
struct TraceRoot {
    std::string path; // holds trace_clock, events/ and instances/
    // Make an instance's directory, as mkdir does (0, or -1 with errno).
    int (*make_instance_directory)(const char* path, mode_t mode);
    // Remove one, as rmdir does; async-signal-safe, since remove_trace_instance_now calls it.
    int (*remove_instance_directory)(const char* path);
};

// tracefs mounted for a session on the kernel's tracefs; defined with the session.
class TracefsClaim;

class TraceSession {
public:
    // Set up the instance with events on the kernel's tracefs, mounting it if it is not; throws
    // TraceError with the reason. Only one session per process at a time.
    explicit TraceSession(const std::vector<std::string>& events = default_trace_events());
    // Set up the instance with events under root, which is neither mounted nor needs root.
    TraceSession(const std::vector<std::string>& events, TraceRoot root);
    // Remove the instance, and unmount tracefs if this process mounted it and no instance is left.
    ~TraceSession();
    TraceSession(const TraceSession&) = delete;
    TraceSession& operator=(const TraceSession&) = delete;

    // Begin recording processors cpus, with buffer_kb of buffer each: the buffer emptied, tracing on,
    // then marker written from cpus[0]. Throws TraceError.
    void start(const std::vector<int>& cpus, std::uint64_t buffer_kb, const std::string& marker);

    // A trace_marker line, written from cpus[0] of the recording (a processor outside the mask has
    // no buffer to write it to). Throws TraceError.
    void write_marker(const std::string& text);

    // Stop recording and read what was recorded. Throws TraceError.
    TraceRecording stop();

    // The instance's directory.
    const std::string& path() const { return path_; }

private:
    // Check the kernel, remove leftovers and make the instance; throws TraceError, with the
    // instance removed.
    void set_up(const std::vector<std::string>& events);
    // Make the instance and set its clock, options and events; throws TraceError.
    void make_instance(const std::vector<std::string>& events);

    std::string file(const std::string& name) const { return path_ + "/" + name; }

    TraceRoot root_;
    std::unique_ptr<TracefsClaim> tracefs_; // on the kernel's tracefs only; released after the instance
    std::string path_;
    std::vector<int> cpus_;                  // of the recording
    std::map<int, std::uint64_t> buffer_kb_; // each processor's buffer as last set
    std::uint64_t began_ = 0;
};

// For a SIGINT or SIGTERM handler: stop and remove this process's instance now, with system calls
// alone (async-signal-safe); a later ~TraceSession finds nothing left to do. tracefs stays mounted
// for the next session to unmount.
void remove_trace_instance_now();
