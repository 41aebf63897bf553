/*
 * Accounts for the cycles of an operation by cutting its interval into stretches and giving each
 * one to a cause, to the program's own work or to nothing seen. A fresh OperationMatch per
 * operation first finds the thread and the processors involved, and stops with a reason when the
 * trace does not cover them. It then collects the program's other tasks, asks verdict_at about the
 * start of each stretch, adds the answers up by cause and lists the events. The order of these
 * steps matters, since the later ones read the thread_, cpus_ and partners_ that the earlier ones
 * fill.
 */
#include "operation_causes.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <tuple>

namespace {

// The hrtimer functions that run the scheduler tick.
constexpr std::string_view tick_functions[] = {"tick_nohz_handler", "tick_sched_timer", "tick_nohz_highres_handler",
                                               "tick_nohz_lowres_handler"};

// The cause an interrupt is named as.
Cause interrupt_cause(const InterruptSpan& span)
{
    switch (span.source) {
    case InterruptSource::irq:
        return {CauseKind::interrupt, span.name, span.number};
    case InterruptSource::softirq:
        return {CauseKind::softirq, span.name, span.number};
    case InterruptSource::local_timer:
        // A local timer interrupt counts as the scheduler tick only by the name of the function it
        // ran; any other keeps its function in the cause's name, so different timers can be told
        // apart.
        if (std::find(std::begin(tick_functions), std::end(tick_functions), span.timer_function) !=
            std::end(tick_functions)) {
            return {CauseKind::timer_tick, span.timer_function, span.number};
        }
        return {CauseKind::interrupt,
                span.timer_function.empty() ? "local timer" : "local timer: " + span.timer_function, span.number};
    case InterruptSource::reschedule:
        return {CauseKind::ipi, "reschedule", span.number};
    case InterruptSource::call_function:
        return {CauseKind::ipi, "call function", span.number};
    case InterruptSource::call_function_single:
        return {CauseKind::ipi, "call function single", span.number};
    }
    return {};
}

// What one stretch of an interval is given to.
struct Verdict {
    enum class What { cause, own, unseen } what = What::unseen;
    Cause cause;
    std::uint64_t instance = 0; // which interrupt, preemption, wake-up: stretches of one are one occurrence
    // Both processors stay -1 for a cause that is not a wake-up or a migration.
    int from_cpu = -1;
    int to_cpu = -1;
    // Set for a wake-up whose task is later seen running: the time from the waking event until
    // then.
    std::optional<std::uint64_t> delay;
};

// A verdict of what alone.
Verdict verdict_of(Verdict::What what)
{
    Verdict verdict;
    verdict.what = what;
    return verdict;
}

// The program's own work.
Verdict own()
{
    return verdict_of(Verdict::What::own);
}

// Nothing the trace shows.
Verdict unseen()
{
    return verdict_of(Verdict::What::unseen);
}

// The first of the trace's events at or after time.
std::vector<TraceEvent>::const_iterator events_from(const TraceText& trace, std::uint64_t time)
{
    // The binary search needs the events in order of their timestamps.
    return std::lower_bound(trace.events.begin(), trace.events.end(), time,
                            [](const TraceEvent& event, std::uint64_t t) { return event.timestamp < t; });
}

// One operation's matching: the thread, the program's other tasks and the processors involved.
class OperationMatch {
public:
    // Only references are kept, so the trace, the activity, the coverage and the operation must
    // outlive the match.
    OperationMatch(const TraceText& trace, const TraceActivity& activity, const TraceCoverage& coverage,
                   const Operation& operation)
        : trace_(trace), activity_(activity), coverage_(coverage), operation_(operation)
    {
    }

    OperationExplanation explain()
    {
        OperationExplanation explanation;
        if (!find_thread(explanation)) {
            return explanation;
        }
        involved_cpus();
        // Checked before the sweep, so that a hole in the trace becomes a stated reason and not
        // cycles given to the wrong cause.
        if (const auto reason = coverage_gap()) {
            explanation.unexplained = reason;
            return explanation;
        }
        find_partners();
        sweep(explanation);
        note_events(explanation);
        return explanation;
    }

private:
    // Whether pid is a task of the program's processes.
    bool is_own(int pid) const
    {
        // Pid 0 is the idle task and a negative one stands for no known task; neither can belong
        // to the program.
        if (pid <= 0) {
            return false;
        }
        // A pid with no recorded process is taken to be its own process id, as it is for a
        // process's main thread.
        const auto process = activity_.process_of.find(pid);
        const int tgid = process == activity_.process_of.end() ? pid : process->second;
        return std::find(operation_.processes.begin(), operation_.processes.end(), tgid) != operation_.processes.end();
    }

    // The thread: given, or the program's task running on the operation's processor just before its end.
    bool find_thread(OperationExplanation& explanation)
    {
        if (operation_.thread) {
            thread_ = *operation_.thread;
        } else if (const CpuPiece* piece = cpu_piece_at(activity_, operation_.cpu, operation_.end - 1)) {
            // The end is exclusive: a switch exactly at it would already show the next task, so
            // the cycle before it is asked about.
            thread_ = piece->task;
            if (!is_own(thread_)) {
                explanation.unexplained = "the trace shows another task than its thread on processor " +
                                          std::to_string(operation_.cpu) + " at its end";
                return false;
            }
        }
        // No event of its processor at all: nothing switched it out there.
        explanation.thread = thread_;
        return true;
    }

    // The thread's step at time; a thread the trace never shows ran on its processor throughout.
    TaskStep thread_step(std::uint64_t time) const
    {
        // The fallback also serves a thread_ still at -1. Its stretches then go to interrupts on
        // the operation's own processor, and the rest to the program's own work.
        const TaskStep* step = thread_ < 0 ? nullptr : task_step_at(activity_, thread_, time);
        return step != nullptr ? *step : TaskStep{0, TaskState::running, operation_.cpu, QueuedBy::none, 0};
    }

    // The processors the operation involves: its own, the handover ones and every one its thread
    // was on during it.
    void involved_cpus()
    {
        cpus_.insert(operation_.cpu);
        cpus_.insert(operation_.handover_cpus.begin(), operation_.handover_cpus.end());
        // The step in force at the start may have begun long before it, and the loop below takes
        // only steps strictly inside the interval.
        cpus_.insert(thread_step(operation_.start).cpu);
        const auto steps = activity_.tasks.find(thread_);
        if (steps != activity_.tasks.end()) {
            for (const TaskStep& step : steps->second) {
                if (step.time > operation_.start && step.time < operation_.end) {
                    cpus_.insert(step.cpu);
                }
            }
        }
        // A step may carry -1 for no processor, which must not reach the coverage checks as if it
        // were one.
        cpus_.erase(-1);
    }

    // Why the trace cannot hold all of the operation, or none.
    std::optional<std::string> coverage_gap() const
    {
        const std::uint64_t start = operation_.start;
        const std::uint64_t end = operation_.end;
        if (start < coverage_.begin) {
            return "the trace begins after its start";
        }
        if (end > coverage_.end) {
            return "the trace ends before its end";
        }
        for (const int cpu : cpus_) {
            const std::string processor = "processor " + std::to_string(cpu);
            // An empty set of traced processors rules none out.
            if (!coverage_.cpus.empty() && !coverage_.cpus.contains(cpu)) {
                return processor + " was not traced";
            }
            // Where old events may have been overwritten, the processor's first remaining event
            // has to be at or before the start. With a first event at 500, an operation starting
            // at 500 passes and one starting at 400 is refused, as is any when no event remains.
            if (coverage_.overrun_cpus.contains(cpu) || trace_.buffer_started_cpus.contains(cpu)) {
                const auto first = activity_.first_event.find(cpu);
                if (first == activity_.first_event.end() || start < first->second) {
                    return processor + "'s buffer begins after its start: its oldest events were overwritten";
                }
            }
            for (const LostEvents& lost : trace_.lost) {
                // A missing bound leaves the loss open on that side. For an operation from 100 to
                // 200, a loss between 150 and 300 overlaps it, while one between 200 and 300 only
                // touches its end and does not count.
                if (lost.cpu == cpu && lost.after.value_or(0) < end && lost.before.value_or(UINT64_MAX) > start) {
                    return "events of " + processor + " were lost during it";
                }
            }
        }
        return std::nullopt;
    }

    // The program's other tasks, which hand over to the thread.
    void find_partners()
    {
        for (const auto& [pid, steps] : activity_.tasks) {
            if (pid != thread_ && is_own(pid)) {
                partners_.push_back(pid);
            }
        }
    }

    // A wake-up or migration verdict for a task queued by step on an idle processor.
    Verdict queued_on_idle(int pid, const TaskStep& step) const
    {
        // Nothing else held the processor, so the wait is put down to whatever queued the task:
        // the wake-up or the move itself.
        Verdict verdict = verdict_of(Verdict::What::cause);
        verdict.instance = step.event;
        verdict.to_cpu = step.cpu;
        if (step.queued_by == QueuedBy::wakeup) {
            const TraceEvent& waking = trace_.events[step.event];
            verdict.cause = {CauseKind::wakeup, "", -1};
            verdict.from_cpu = waking.cpu;
            const std::vector<TaskStep>& steps = activity_.tasks.at(pid);
            // The first running step after the queueing ends the delay. A waking event at 1000 and
            // a run at 1600 give 600, and to_cpu becomes the processor it ran on, which may not be
            // the one it was queued on.
            const auto ran = std::find_if(steps.begin(), steps.end(), [&](const TaskStep& later) {
                return later.time > step.time && later.state == TaskState::running;
            });
            if (ran != steps.end()) {
                verdict.delay = ran->time - waking.timestamp;
                verdict.to_cpu = ran->cpu;
            }
            return verdict;
        }
        if (step.queued_by == QueuedBy::migration) {
            verdict.cause = {CauseKind::migration, "", -1};
            verdict.from_cpu = trace_.events[step.event].origin_cpu;
            return verdict;
        }
        // A task queued in any other way has no event to blame for the idle time.
        return unseen();
    }

    // What a task waiting on cpu (queued by step) was kept waiting by at time.
    Verdict waiting_on(int pid, const TaskStep& step, std::uint64_t time) const
    {
        const CpuPiece* piece = cpu_piece_at(activity_, step.cpu, time);
        // Tested first, so a stretch whose running task is unknown stays unseen even if an
        // interrupt is recorded in it.
        if (piece == nullptr || piece->task < 0) {
            return unseen();
        }
        // An interrupt comes before the task it broke into, since that task was not running its
        // own code either.
        if (piece->interrupt >= 0) {
            return interrupt_verdict(piece->interrupt);
        }
        if (piece->task == 0) {
            return queued_on_idle(pid, step);
        }
        // Waiting behind another of the program's tasks is the program's own work, not a
        // preemption.
        if (piece->task == thread_ || is_own(piece->task)) {
            return own();
        }
        return preemption_verdict(piece->task, time);
    }

    // The stretch is the interrupt's.
    Verdict interrupt_verdict(int interrupt) const
    {
        Verdict verdict = verdict_of(Verdict::What::cause);
        verdict.cause = interrupt_cause(activity_.interrupts[static_cast<size_t>(interrupt)]);
        // The index into the activity's interrupts names the occurrence, so one interrupt cut into
        // several stretches is counted once. Callers check that it is not negative.
        verdict.instance = static_cast<std::uint64_t>(interrupt);
        return verdict;
    }

    // The stretch is a preemption by task.
    Verdict preemption_verdict(int task, std::uint64_t time) const
    {
        Verdict verdict = verdict_of(Verdict::What::cause);
        const auto name = activity_.task_names.find(task);
        const TraceTask named = name == activity_.task_names.end() ? TraceTask{"", task, -1} : name->second;
        verdict.cause = {CauseKind::preemption, named.comm, task, named.priority};
        // One preemption lasts from the task's switch-in.
        const TaskStep* step = task_step_at(activity_, task, time);
        // Without a step for the task the instance is 0, so such stretches of one cause count
        // together as a single occurrence.
        verdict.instance = step == nullptr ? 0 : step->time;
        return verdict;
    }

    // While the thread sleeps, what keeps the partner that will hand over on one of the handover processors.
    Verdict partner_verdict(std::uint64_t time) const
    {
        // The handover processors are tried in their given order, and the first with a partner
        // running or queued on it decides.
        for (const int cpu : operation_.handover_cpus) {
            const CpuPiece* piece = cpu_piece_at(activity_, cpu, time);
            if (piece == nullptr) {
                continue;
            }
            // The partner is at work here, which is the program's own time unless an interrupt has
            // broken into it.
            if (is_own(piece->task) && piece->task != thread_) {
                return piece->interrupt >= 0 ? interrupt_verdict(piece->interrupt) : own();
            }
            // No partner runs on this processor, so one waiting in its queue is looked for; what
            // holds that one up also holds up the sleeping thread.
            for (const int partner : partners_) {
                const TaskStep* step = task_step_at(activity_, partner, time);
                if (step != nullptr && step->state == TaskState::runnable && step->cpu == cpu) {
                    return waiting_on(partner, *step, time);
                }
            }
        }
        return unseen();
    }

    // What the stretch beginning at time is given to, by what the thread was doing then.
    Verdict verdict_at(std::uint64_t time) const
    {
        const TaskStep step = thread_step(time);
        switch (step.state) {
        case TaskState::running: {
            const CpuPiece* piece = cpu_piece_at(activity_, step.cpu, time);
            // Without a piece for the processor there is no sign of an interrupt, so a running
            // thread's time is its own.
            return piece != nullptr && piece->interrupt >= 0 ? interrupt_verdict(piece->interrupt) : own();
        }
        case TaskState::runnable:
            return waiting_on(thread_, step, time);
        case TaskState::sleeping:
            return partner_verdict(time);
        case TaskState::unknown:
            break;
        }
        return unseen();
    }

    // The times in the interval at which something the verdict reads may change.
    std::vector<std::uint64_t> breakpoints() const
    {
        const std::uint64_t start = operation_.start;
        const std::uint64_t end = operation_.end;
        // The two ends are always there and the rest are strictly between them. An interrupt from
        // 130 to 140 in an operation from 100 to 200 gives 100, 130, 140 and 200, hence three
        // stretches.
        std::vector<std::uint64_t> times = {start, end};
        const auto add_inside = [&](std::uint64_t time) {
            if (time > start && time < end) {
                times.push_back(time);
            }
        };
        for (const int cpu : cpus_) {
            const auto found = activity_.cpus.find(cpu);
            if (found == activity_.cpus.end()) {
                continue;
            }
            const std::vector<CpuPiece>& pieces = found->second;
            // The search needs the pieces ordered by their begin. The piece already under way at
            // the start is skipped, as the start is a breakpoint itself.
            const auto first = std::upper_bound(pieces.begin(), pieces.end(), start,
                                                [](std::uint64_t t, const CpuPiece& piece) { return t < piece.begin; });
            for (auto piece = first; piece != pieces.end() && piece->begin < end; ++piece) {
                add_inside(piece->begin);
            }
        }
        // The partners' steps matter as well, because partner_verdict reads them while the thread
        // sleeps.
        std::vector<int> tasks = partners_;
        tasks.push_back(thread_);
        for (const int task : tasks) {
            const auto steps = activity_.tasks.find(task);
            if (steps != activity_.tasks.end()) {
                for (const TaskStep& step : steps->second) {
                    add_inside(step.time);
                }
            }
        }
        std::sort(times.begin(), times.end());
        // A switch can give a piece and a step at the same time; kept twice, it would make a
        // stretch of no cycles.
        times.erase(std::unique(times.begin(), times.end()), times.end());
        return times;
    }

    // Give each stretch between breakpoints to its verdict, and name the thread's migrations and
    // faults inside the interval.
    void sweep(OperationExplanation& explanation)
    {
        struct Sum {
            CauseShare share;
            // The distinct occurrences behind the share; their number becomes its occurrences at
            // the end.
            std::set<std::uint64_t> instances;
        };
        std::map<Cause, Sum> sums;
        const std::vector<std::uint64_t> times = breakpoints();
        // Nothing a verdict reads changes between two breakpoints, so the one at the beginning
        // holds for the whole stretch. Each stretch goes to exactly one place, so own, unseen and
        // caused cycles add up to the interval's length.
        for (size_t i = 0; i + 1 < times.size(); ++i) {
            const std::uint64_t cycles = times[i + 1] - times[i];
            const Verdict verdict = verdict_at(times[i]);
            if (verdict.what == Verdict::What::own) {
                explanation.own_cycles += cycles;
            } else if (verdict.what == Verdict::What::unseen) {
                explanation.unseen_cycles += cycles;
            } else {
                Sum& sum = sums[verdict.cause];
                // The first stretch of a cause supplies its processors and delay; later ones add
                // only cycles and instances, so the delay reported is the first occurrence's.
                if (sum.instances.empty()) {
                    sum.share = {verdict.cause, 0, 0, verdict.from_cpu, verdict.to_cpu, verdict.delay};
                }
                sum.share.cycles += cycles;
                sum.instances.insert(verdict.instance);
            }
        }
        // Migrations and faults of the thread inside the interval, whatever time they were given.
        for (auto event = events_from(trace_, operation_.start);
             event != trace_.events.end() && event->timestamp < operation_.end; ++event) {
            const bool migrated = event->kind == EventKind::task_migration && event->task.pid == thread_;
            const bool faulted = event->kind == EventKind::page_fault && event->current.pid == thread_;
            if (!migrated && !faulted) {
                continue;
            }
            // The stretches are never given to a page fault, so its share has occurrences but no
            // cycles; that time stays where the sweep put it.
            const Cause cause{migrated ? CauseKind::migration : CauseKind::page_fault, "", -1};
            Sum& sum = sums[cause];
            if (sum.instances.empty()) {
                sum.share.cause = cause;
                if (migrated) {
                    sum.share.from_cpu = event->origin_cpu;
                    sum.share.to_cpu = event->target_cpu;
                }
            }
            // The event's index is also the instance queued_on_idle uses, so a migration that was
            // already given time is not counted a second time.
            sum.instances.insert(static_cast<std::uint64_t>(event - trace_.events.begin()));
        }
        for (auto& [cause, sum] : sums) {
            sum.share.occurrences = sum.instances.size();
            explanation.causes.push_back(sum.share);
        }
        // Causes with equal cycles, such as several with none, keep the map's order, so the result
        // is the same on each run.
        std::stable_sort(explanation.causes.begin(), explanation.causes.end(),
                         [](const CauseShare& a, const CauseShare& b) { return a.cycles > b.cycles; });
    }

    // The events inside the interval on the processors involved.
    void note_events(OperationExplanation& explanation) const
    {
        for (auto event = events_from(trace_, operation_.start);
             event != trace_.events.end() && event->timestamp < operation_.end; ++event) {
            if (cpus_.contains(event->cpu)) {
                // Indices into the trace's events are stored, so they are meaningful only together
                // with that same trace.
                explanation.events.push_back(static_cast<size_t>(event - trace_.events.begin()));
            }
        }
    }

    const TraceText& trace_;
    const TraceActivity& activity_;
    const TraceCoverage& coverage_;
    const Operation& operation_;
    // Stays -1 when no thread was given and the operation's processor has no piece at its end.
    int thread_ = -1;
    std::set<int> cpus_;
    std::vector<int> partners_;
};

} // namespace

std::vector<OperationExplanation> explain_operations(const TraceText& trace, const TraceActivity& activity,
                                                     const TraceCoverage& coverage,
                                                     const std::vector<Operation>& operations)
{
    // One explanation per operation in the same order, unexplained ones included, since
    // summarise_causes pairs the two lists by index.
    std::vector<OperationExplanation> explanations;
    for (const Operation& operation : operations) {
        explanations.push_back(OperationMatch(trace, activity, coverage, operation).explain());
    }
    return explanations;
}
