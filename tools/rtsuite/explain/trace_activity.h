// What the processors and the tasks did, read from a trace's events: for each processor, which task
// ran and which interrupt was open, piece by piece; for each task, when it ran, waited for a
// processor or slept, and where.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "trace_text.h"

// Where an interrupt came from.
enum class InterruptSource {
    irq,                  // a device's interrupt line
    softirq,              // a softirq, run at an interrupt's exit or by ksoftirqd
    local_timer,          // the processor's local timer
    reschedule,           // the reschedule IPI
    call_function,        // the call-function IPI
    call_function_single, // the single-target call-function IPI
};

// One interrupt on one processor, from its entry to its exit.
struct InterruptSpan {
    InterruptSource source = InterruptSource::irq;
    int number = -1;                // irq, softirq number or vector
    std::string name;               // irq name or softirq action
    std::string timer_function;     // the first hrtimer function run inside it, if any
    std::uint64_t begin = 0;        // 0 when it was open when the trace began
    std::uint64_t end = UINT64_MAX; // UINT64_MAX when it was open when the trace ended
};

// From begin until the next piece's begin, a processor ran task (0 idle, -1 not known) and was
// inside interrupt (an index into TraceActivity::interrupts; -1 for none), the innermost one open.
struct CpuPiece {
    std::uint64_t begin = 0;
    int task = -1;
    int interrupt = -1;

    bool operator==(const CpuPiece&) const = default;
};

// How a task was doing.
enum class TaskState {
    unknown,
    running,  // on cpu
    runnable, // waiting for cpu
    sleeping, // blocked, last on cpu
};

// How a task came to wait for a processor.
enum class QueuedBy {
    none,
    wakeup,     // woken; event names the waking
    preemption, // switched out while runnable
    migration,  // moved to another processor while runnable
};

// From time until the next step, a task was in state on cpu.
struct TaskStep {
    std::uint64_t time = 0;
    TaskState state = TaskState::unknown;
    int cpu = -1;
    QueuedBy queued_by = QueuedBy::none;
    std::size_t event = 0; // the event that made the step (for a wake-up: the waking)

    bool operator==(const TaskStep&) const = default;
};

// Everything read from the events.
struct TraceActivity {
    std::map<int, std::vector<CpuPiece>> cpus; // by processor, pieces in time order
    std::vector<InterruptSpan> interrupts;
    std::map<int, std::vector<TaskStep>> tasks; // by pid, steps in time order, the first at time 0
    std::map<int, int> process_of;              // pid to tgid, where an event head tells it
    std::map<int, TraceTask> task_names;        // pid to its comm and priority, as last seen
    std::map<int, std::uint64_t> first_event;   // by processor: the timestamp of its first event
};

// Read the activity of the trace's events.
TraceActivity trace_activity(const TraceText& trace);

// The piece of cpu in effect at time, or none (nullptr) when the processor has none.
const CpuPiece* cpu_piece_at(const TraceActivity& activity, int cpu, std::uint64_t time);

// The step of a task in effect at time, or none (nullptr) when the trace shows nothing of the task.
const TaskStep* task_step_at(const TraceActivity& activity, int pid, std::uint64_t time);
