#include "trace_activity.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// An interrupt's entry or exit.
struct InterruptEdge {
    InterruptSource source;
    bool entry;
};

// The interrupt edge an event is, or none.
std::optional<InterruptEdge> interrupt_edge(EventKind kind)
{
    switch (kind) {
    case EventKind::irq_entry:
        return InterruptEdge{InterruptSource::irq, true};
    case EventKind::irq_exit:
        return InterruptEdge{InterruptSource::irq, false};
    case EventKind::softirq_entry:
        return InterruptEdge{InterruptSource::softirq, true};
    case EventKind::softirq_exit:
        return InterruptEdge{InterruptSource::softirq, false};
    case EventKind::local_timer_entry:
        return InterruptEdge{InterruptSource::local_timer, true};
    case EventKind::local_timer_exit:
        return InterruptEdge{InterruptSource::local_timer, false};
    case EventKind::reschedule_entry:
        return InterruptEdge{InterruptSource::reschedule, true};
    case EventKind::reschedule_exit:
        return InterruptEdge{InterruptSource::reschedule, false};
    case EventKind::call_function_entry:
        return InterruptEdge{InterruptSource::call_function, true};
    case EventKind::call_function_exit:
        return InterruptEdge{InterruptSource::call_function, false};
    case EventKind::call_function_single_entry:
        return InterruptEdge{InterruptSource::call_function_single, true};
    case EventKind::call_function_single_exit:
        return InterruptEdge{InterruptSource::call_function_single, false};
    default:
        return std::nullopt;
    }
}

// Which interrupt an edge belongs to: irqs and softirqs by their number, vectors by their source.
struct InterruptKey {
    InterruptSource source;
    int number;

    bool operator==(const InterruptKey&) const = default;
};

// The key of an interrupt event from source.
InterruptKey key_of(const TraceEvent& event, InterruptSource source)
{
    const bool numbered = source == InterruptSource::irq || source == InterruptSource::softirq;
    return {source, numbered ? event.number : -1};
}

// The position, from the innermost, of the open interrupt that key closes, or none.
template <typename Open, typename KeyOf>
std::optional<size_t> closing_position(const std::vector<Open>& open, const InterruptKey& key, KeyOf key_of_open)
{
    for (size_t position = open.size(); position > 0; --position) {
        if (key_of_open(open[position - 1]) == key) {
            return position - 1;
        }
    }
    return std::nullopt;
}

// For each processor, the interrupts open when the trace began (exits without their entry),
// outermost first, each as its exit tells it.
std::map<int, std::vector<InterruptSpan>> interrupts_open_at_start(const TraceText& trace)
{
    std::map<int, std::vector<InterruptKey>> open;
    std::map<int, std::vector<InterruptSpan>> at_start; // innermost first, then reversed
    for (const TraceEvent& event : trace.events) {
        const std::optional<InterruptEdge> edge = interrupt_edge(event.kind);
        if (!edge) {
            continue;
        }
        const InterruptKey key = key_of(event, edge->source);
        std::vector<InterruptKey>& stack = open[event.cpu];
        if (edge->entry) {
            stack.push_back(key);
        } else if (const auto position = closing_position(stack, key, [](const InterruptKey& k) { return k; })) {
            stack.resize(*position);
        } else {
            // It began before everything open now, which began inside it.
            stack.clear();
            at_start[event.cpu].push_back({edge->source, event.number, event.name, "", 0, UINT64_MAX});
        }
    }
    for (auto& [cpu, spans] : at_start) {
        std::reverse(spans.begin(), spans.end());
    }
    return at_start;
}

// Reading the events in order: what each processor runs now and which interrupts are open there.
struct CpuNow {
    int task = -1;
    std::vector<int> open; // interrupt indices, outermost first
};

class ActivityReader {
public:
    explicit ActivityReader(const TraceText& trace) : trace_(trace) {}

    // Read every event in order.
    TraceActivity read()
    {
        const auto open_at_start = interrupts_open_at_start(trace_);
        for (size_t index = 0; index < trace_.events.size(); ++index) {
            const TraceEvent& event = trace_.events[index];
            CpuNow& now = cpu_now(event, open_at_start);
            if (event.current.pid != now.task) {
                now.task = event.current.pid;
                piece(event.cpu, event.timestamp, now);
            }
            note_current(event);
            if (const std::optional<InterruptEdge> edge = interrupt_edge(event.kind)) {
                interrupt(event, *edge, now);
            } else if (event.kind == EventKind::hrtimer_entry && !now.open.empty()) {
                std::string& function = activity_.interrupts[static_cast<size_t>(now.open.back())].timer_function;
                if (function.empty()) {
                    function = event.name;
                }
            } else if (event.kind == EventKind::task_switch) {
                task_switch(event, now);
            } else if (event.kind == EventKind::task_waking || event.kind == EventKind::task_wakeup) {
                wakeup(event, index);
            } else if (event.kind == EventKind::task_migration) {
                migration(event, index);
            }
        }
        name_interrupts_open_at_start();
        return std::move(activity_);
    }

private:
    // The processor's state, begun at its first event with what was open when the trace began.
    CpuNow& cpu_now(const TraceEvent& event, const std::map<int, std::vector<InterruptSpan>>& open_at_start)
    {
        const auto [found, inserted] = now_.try_emplace(event.cpu);
        CpuNow& now = found->second;
        if (inserted) {
            activity_.first_event[event.cpu] = event.timestamp;
            if (const auto open = open_at_start.find(event.cpu); open != open_at_start.end()) {
                for (const InterruptSpan& span : open->second) {
                    now.open.push_back(static_cast<int>(activity_.interrupts.size()));
                    activity_.interrupts.push_back(span);
                }
            }
            now.task = event.current.pid;
            piece(event.cpu, 0, now);
        }
        return now;
    }

    // An irq's exit does not name it: an irq open when the trace began takes the name of its entries.
    void name_interrupts_open_at_start()
    {
        std::map<int, std::string> irq_names;
        for (const InterruptSpan& span : activity_.interrupts) {
            if (span.source == InterruptSource::irq && !span.name.empty()) {
                irq_names[span.number] = span.name;
            }
        }
        for (InterruptSpan& span : activity_.interrupts) {
            if (span.source == InterruptSource::irq && span.name.empty()) {
                if (const auto name = irq_names.find(span.number); name != irq_names.end()) {
                    span.name = name->second;
                }
            }
        }
    }

    // A new piece of the processor from time on, unless nothing changed.
    void piece(int cpu, std::uint64_t time, const CpuNow& now)
    {
        std::vector<CpuPiece>& pieces = activity_.cpus[cpu];
        const CpuPiece next{time, now.task, now.open.empty() ? -1 : now.open.back()};
        if (!pieces.empty() && pieces.back().begin == time) {
            pieces.pop_back();
        }
        if (pieces.empty() || pieces.back().task != next.task || pieces.back().interrupt != next.interrupt) {
            pieces.push_back(next);
        }
    }

    // An interrupt opens, or closes with every one opened inside it.
    void interrupt(const TraceEvent& event, const InterruptEdge& edge, CpuNow& now)
    {
        const InterruptKey key = key_of(event, edge.source);
        if (edge.entry) {
            now.open.push_back(static_cast<int>(activity_.interrupts.size()));
            activity_.interrupts.push_back({edge.source, event.number, event.name, "", event.timestamp, UINT64_MAX});
        } else {
            const auto key_of_open = [this](int index) {
                const InterruptSpan& span = activity_.interrupts[static_cast<size_t>(index)];
                const bool numbered = span.source == InterruptSource::irq || span.source == InterruptSource::softirq;
                return InterruptKey{span.source, numbered ? span.number : -1};
            };
            const auto position = closing_position(now.open, key, key_of_open);
            for (size_t closed = position.value_or(0); position && closed < now.open.size(); ++closed) {
                activity_.interrupts[static_cast<size_t>(now.open[closed])].end = event.timestamp;
            }
            if (position) {
                now.open.resize(*position);
            }
        }
        piece(event.cpu, event.timestamp, now);
    }

    // A task's step, replacing one of the same time.
    void step(int pid, const TaskStep& next)
    {
        std::vector<TaskStep>& steps = activity_.tasks[pid];
        if (!steps.empty() && steps.back().time == next.time && steps.size() > 1) {
            steps.pop_back();
        }
        const TaskStep* last = steps.empty() ? nullptr : &steps.back();
        if (last == nullptr || last->state != next.state || last->cpu != next.cpu ||
            last->queued_by != next.queued_by) {
            steps.push_back(next);
        }
    }

    // The task's steps, begun at time 0 in the state its first event tells, if it has none yet.
    std::vector<TaskStep>& steps_of(int pid, TaskState first_state, int cpu)
    {
        std::vector<TaskStep>& steps = activity_.tasks[pid];
        if (steps.empty()) {
            steps.push_back({0, first_state, cpu, QueuedBy::none, 0});
        }
        return steps;
    }

    // The task that wrote an event runs on its processor then.
    void note_current(const TraceEvent& event)
    {
        const int pid = event.current.pid;
        if (pid <= 0) {
            return;
        }
        if (event.tgid >= 0) {
            activity_.process_of[pid] = event.tgid;
        }
        TraceTask& name = activity_.task_names[pid];
        name.comm = event.current.comm;
        name.pid = pid;
        const std::vector<TaskStep>& steps = steps_of(pid, TaskState::running, event.cpu);
        if (steps.back().state != TaskState::running || steps.back().cpu != event.cpu) {
            step(pid, {event.timestamp, TaskState::running, event.cpu, QueuedBy::none, 0});
        }
    }

    // Remember how an event names a task.
    void note_name(const TraceTask& task)
    {
        if (task.pid > 0) {
            activity_.task_names[task.pid] = task;
        }
    }

    // The previous task leaves the processor, still runnable or asleep; the next one runs.
    void task_switch(const TraceEvent& event, CpuNow& now)
    {
        const int previous = event.previous.pid;
        if (previous > 0) {
            note_name(event.previous);
            steps_of(previous, TaskState::running, event.cpu);
            const bool still_runnable = event.previous_state == 'R';
            step(previous, {event.timestamp, still_runnable ? TaskState::runnable : TaskState::sleeping, event.cpu,
                            still_runnable ? QueuedBy::preemption : QueuedBy::none, 0});
        }
        const int next = event.task.pid;
        if (next > 0) {
            note_name(event.task);
            steps_of(next, TaskState::runnable, event.cpu);
            step(next, {event.timestamp, TaskState::running, event.cpu, QueuedBy::none, 0});
        }
        now.task = next;
        piece(event.cpu, event.timestamp, now);
    }

    // A sleeping task becomes runnable on the target processor.
    void wakeup(const TraceEvent& event, size_t index)
    {
        const int pid = event.task.pid;
        if (pid <= 0) {
            return;
        }
        note_name(event.task);
        const TaskStep last = steps_of(pid, TaskState::sleeping, event.target_cpu).back();
        if (last.state == TaskState::sleeping || last.state == TaskState::unknown) {
            step(pid, {event.timestamp, TaskState::runnable, event.target_cpu, QueuedBy::wakeup, index});
        } else if (last.state == TaskState::runnable && event.kind == EventKind::task_wakeup) {
            // The waking named the processor it last ran on; the wake-up names where it will run.
            step(pid, {event.timestamp, TaskState::runnable, event.target_cpu, last.queued_by, last.event});
        }
    }

    // A task moves to another processor.
    void migration(const TraceEvent& event, size_t index)
    {
        const int pid = event.task.pid;
        if (pid <= 0) {
            return;
        }
        note_name(event.task);
        // A sleeping task moves inside its wake-up, after the waking; a first sight is a runnable one.
        const TaskStep last = steps_of(pid, TaskState::runnable, event.origin_cpu).back();
        if (last.state == TaskState::runnable) {
            const bool woken = last.queued_by == QueuedBy::wakeup;
            step(pid, {event.timestamp, TaskState::runnable, event.target_cpu,
                       woken ? QueuedBy::wakeup : QueuedBy::migration, woken ? last.event : index});
        } else if (last.state == TaskState::sleeping) {
            step(pid, {event.timestamp, TaskState::sleeping, event.target_cpu, QueuedBy::none, 0});
        }
    }

    const TraceText& trace_;
    TraceActivity activity_;
    std::map<int, CpuNow> now_;
};

// The element of steps (sorted by their time member begin) in effect at time, or none.
template <typename Element, typename Time>
const Element* in_effect(const std::vector<Element>& elements, Time Element::*begin, std::uint64_t time)
{
    const auto after =
        std::upper_bound(elements.begin(), elements.end(), time,
                         [begin](std::uint64_t t, const Element& element) { return t < element.*begin; });
    return after == elements.begin() ? nullptr : &*(after - 1);
}

} // namespace

TraceActivity trace_activity(const TraceText& trace)
{
    return ActivityReader(trace).read();
}

const CpuPiece* cpu_piece_at(const TraceActivity& activity, int cpu, std::uint64_t time)
{
    const auto pieces = activity.cpus.find(cpu);
    return pieces == activity.cpus.end() ? nullptr : in_effect(pieces->second, &CpuPiece::begin, time);
}

const TaskStep* task_step_at(const TraceActivity& activity, int pid, std::uint64_t time)
{
    const auto steps = activity.tasks.find(pid);
    return steps == activity.tasks.end() ? nullptr : in_effect(steps->second, &TaskStep::time, time);
}
