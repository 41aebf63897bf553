// Reading the text of a trace instance's `trace` file, written with the x86-tsc clock (so that every
// timestamp is a reading of the counter the programs read) and the record-tgid option:
//   <comm>-<pid> (<tgid>) [<cpu>] <flags> <timestamp>: <event>: <fields>
// The events that name a cause are read field by field; lines of other events are counted, comments
// skipped, and the markers of a processor's buffer start and of lost events kept.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The events read, by what they say.
enum class EventKind {
    task_switch,                // sched:sched_switch
    task_waking,                // sched:sched_waking (target: the processor the task last ran on)
    task_wakeup,                // sched:sched_wakeup (target: the processor it will run on)
    task_migration,             // sched:sched_migrate_task
    irq_entry,                  // irq:irq_handler_entry
    irq_exit,                   // irq:irq_handler_exit
    softirq_entry,              // irq:softirq_entry
    softirq_exit,               // irq:softirq_exit
    local_timer_entry,          // irq_vectors:local_timer_entry
    local_timer_exit,           // irq_vectors:local_timer_exit
    reschedule_entry,           // irq_vectors:reschedule_entry
    reschedule_exit,            // irq_vectors:reschedule_exit
    call_function_entry,        // irq_vectors:call_function_entry
    call_function_exit,         // irq_vectors:call_function_exit
    call_function_single_entry, // irq_vectors:call_function_single_entry
    call_function_single_exit,  // irq_vectors:call_function_single_exit
    hrtimer_entry,              // timer:hrtimer_expire_entry
    hrtimer_exit,               // timer:hrtimer_expire_exit
    signal_generate,            // signal:signal_generate
    signal_deliver,             // signal:signal_deliver
    page_fault,                 // exceptions:page_fault_user
    marker,                     // ftrace:print, a line written to trace_marker
};

// A task as the trace names it; priority is the kernel's (120 for nice 0, 99 − p for real-time
// priority p), -1 where the event does not give it.
struct TraceTask {
    std::string comm;
    int pid = -1;
    int priority = -1;

    bool operator==(const TraceTask&) const = default;
};

// One event line.
struct TraceEvent {
    std::uint64_t timestamp = 0; // a counter reading
    int cpu = -1;
    TraceTask current; // the task running when the event was written (its priority not given)
    int tgid = -1;     // current's process, -1 where the trace does not know it
    EventKind kind = EventKind::marker;
    TraceTask task;     // switch: the next task; waking, wakeup, migration: the task; signal_generate: the receiver
    TraceTask previous; // switch: the task switched out
    char previous_state = 0;   // switch: the first letter of its state ('R' still runnable, 'S', 'D', ...)
    int number = -1;           // irq number, vector, softirq number or signal number
    int target_cpu = -1;       // waking, wakeup: the target processor; migration: the destination
    int origin_cpu = -1;       // migration: the processor it left
    std::string name;          // irq name, softirq action, hrtimer function, the marker's text
    std::uint64_t address = 0; // page fault: the address

    bool operator==(const TraceEvent&) const = default;
};

// "CPU:N [LOST M EVENTS]": events of processor N that the buffer lost between the ones around it.
struct LostEvents {
    int cpu = -1;
    std::optional<std::uint64_t> count;  // none where the kernel could not count them
    std::optional<std::uint64_t> after;  // the timestamp of the processor's event before the gap, if any
    std::optional<std::uint64_t> before; // the timestamp of its event after the gap, if any

    bool operator==(const LostEvents&) const = default;
};

// What a trace file holds.
struct TraceText {
    std::vector<TraceEvent> events; // in the order of the file, which is by timestamp
    std::vector<LostEvents> lost;
    std::set<int> buffer_started_cpus;   // "##### CPU N buffer started ####": the oldest events were overwritten
    std::uint64_t other_events = 0;      // lines of events not read here
    std::vector<std::string> unreadable; // lines of no known form
    // The first line whose timestamp is a time in seconds, not a counter reading (another clock).
    std::optional<std::string> clock_mismatch;
};

// Read a trace file's text; never fails, but says what it could not read.
TraceText parse_trace_text(std::string_view text);

// The timestamp of the first marker whose text is text, or none.
std::optional<std::uint64_t> marker_timestamp(const TraceText& trace, std::string_view text);
