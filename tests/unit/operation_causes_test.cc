// Matching operations to small traces: the cases that break a naive matcher (an event exactly at an
// operation's edge, an operation across a migration, nested interrupts, a trace or a processor's
// buffer that begins after the operation, lost events), the hand-off's wake-up, and the summary; and
// the processors' interrupts as the activity reader closes them.
#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cause_summary.h"
#include "operation_causes.h"
#include "trace_activity.h"
#include "trace_text.h"

namespace {

// The program under test: process 100 with threads 101 and 102; a foreign task 500.
constexpr int program = 100;
constexpr std::uint64_t base = 1'000'000;

// A line as the kernel writes it, task comm-pid (tgid) on cpu at base + offset.
std::string line_of(const char* comm, int pid, const std::string& tgid, int cpu, std::uint64_t offset,
                    const std::string& event)
{
    char head[96];
    std::snprintf(head, sizeof head, "%16s-%-7d (%7s) [%03d] d.... %llu: ", comm, pid, tgid.c_str(), cpu,
                  static_cast<unsigned long long>(base + offset));
    return head + event + "\n";
}

std::string line(const char* comm, int pid, int tgid, int cpu, std::uint64_t offset, const std::string& event)
{
    return line_of(comm, pid, std::to_string(tgid), cpu, offset, event);
}

// A line of the program's thread 101.
std::string prog_line(int cpu, std::uint64_t offset, const std::string& event)
{
    return line("prog", 101, program, cpu, offset, event);
}

// The idle task has no tgid.
std::string idle_line(int cpu, std::uint64_t offset, const std::string& event)
{
    return line_of("<idle>", 0, "-------", cpu, offset, event);
}

std::string switch_event(const char* previous, int previous_pid, char state, const char* next, int next_pid,
                         int next_priority = 120)
{
    return std::string("sched_switch: prev_comm=") + previous + " prev_pid=" + std::to_string(previous_pid) +
           " prev_prio=120 prev_state=" + state + " ==> next_comm=" + next + " next_pid=" + std::to_string(next_pid) +
           " next_prio=" + std::to_string(next_priority);
}

} // namespace

void PrintTo(const CauseShare& share, std::ostream* out)
{
    *out << "{kind " << static_cast<int>(share.cause.kind) << " \"" << share.cause.name << "\" " << share.cause.number
         << " prio " << share.cause.priority << ": " << share.cycles << " cycles, " << share.occurrences
         << " times, cpu " << share.from_cpu << " -> " << share.to_cpu << " after "
         << (share.delay ? std::to_string(*share.delay) : "-") << "}";
}

void PrintTo(const CpuPiece& piece, std::ostream* out)
{
    *out << "{" << piece.begin << ": task " << piece.task << ", interrupt " << piece.interrupt << "}";
}

namespace {

// Explanations of operations from the trace text.
struct Matched {
    TraceText trace;
    std::vector<OperationExplanation> explanations;
};

Matched match(const std::string& text, const std::vector<Operation>& operations, const TraceCoverage& coverage = {})
{
    Matched matched{parse_trace_text(text), {}};
    EXPECT_TRUE(matched.trace.unreadable.empty()) << matched.trace.unreadable.front();
    const TraceActivity activity = trace_activity(matched.trace);
    matched.explanations = explain_operations(matched.trace, activity, coverage, operations);
    // Every cycle of an interval goes to one thing at most.
    for (size_t i = 0; i < operations.size(); ++i) {
        const OperationExplanation& explanation = matched.explanations[i];
        if (!explanation.unexplained) {
            std::uint64_t given = explanation.own_cycles + explanation.unseen_cycles;
            for (const CauseShare& share : explanation.causes) {
                given += share.cycles;
            }
            EXPECT_EQ(given, operations[i].end - operations[i].start) << "operation " << i;
        }
    }
    return matched;
}

// An operation of thread 101 from base + start to base + end, ended on cpu.
Operation operation(std::uint64_t start, std::uint64_t end, int cpu, std::vector<int> handover_cpus = {})
{
    return {101, {program}, base + start, base + end, cpu, std::move(handover_cpus)};
}

CauseShare share(Cause cause, std::uint64_t cycles, std::uint64_t occurrences = 1)
{
    CauseShare share;
    share.cause = std::move(cause);
    share.cycles = cycles;
    share.occurrences = occurrences;
    return share;
}

// A share of a wait that crossed from one processor to another.
CauseShare crossing_share(CauseKind kind, std::uint64_t cycles, int from_cpu, int to_cpu,
                          std::optional<std::uint64_t> delay = std::nullopt)
{
    CauseShare crossing = share({kind, "", -1}, cycles);
    crossing.from_cpu = from_cpu;
    crossing.to_cpu = to_cpu;
    crossing.delay = delay;
    return crossing;
}

const Cause virtio_irq{CauseKind::interrupt, "virtio1-req.0", 36};

std::string irq(int cpu, std::uint64_t entry, std::uint64_t exit)
{
    return prog_line(cpu, entry, "irq_handler_entry: irq=36 name=virtio1-req.0") +
           prog_line(cpu, exit, "irq_handler_exit: irq=36 ret=handled");
}

// An operation whose thread is not given is the program's task on its processor at its end: where
// the trace shows another task there, it is left unexplained.
TEST(OperationCauses, AnOperationEndingUnderAnotherTaskIsLeftUnexplained)
{
    const std::string text =
        prog_line(2, 0, "tracing_mark_write: start") + prog_line(2, 1500, switch_event("prog", 101, 'S', "other", 600));
    Operation unnamed = operation(1000, 2000, 2);
    unnamed.thread.reset();
    EXPECT_EQ(match(text, {unnamed}).explanations[0].unexplained,
              "the trace shows another task than its thread on processor 2 at its end");
    unnamed.end = base + 1400;
    EXPECT_EQ(match(text, {unnamed}).explanations[0].unexplained, std::nullopt);
}

// Interrupts ending exactly at the start, beginning exactly at the end, or inside: only the cycles
// inside the half-open interval count.
TEST(OperationCauses, EventsAtTheEdgesCountOnlyInside)
{
    const std::string text =
        prog_line(2, 0, "tracing_mark_write: start") + irq(2, 900, 1000) + irq(2, 1010, 1030) + irq(2, 2000, 2100);
    const Matched matched = match(text, {operation(1000, 2000, 2)});
    const OperationExplanation& explanation = matched.explanations[0];
    ASSERT_FALSE(explanation.unexplained) << *explanation.unexplained;
    EXPECT_EQ(explanation.thread, 101);
    EXPECT_EQ(explanation.causes, (std::vector<CauseShare>{share(virtio_irq, 20)}));
    EXPECT_EQ(explanation.own_cycles, 980u);
    EXPECT_EQ(explanation.unseen_cycles, 0u);
    // The events inside [start, end): the first interrupt's exit at the start and the second interrupt.
    EXPECT_EQ(explanation.events, (std::vector<std::size_t>{2, 3, 4}));
}

// Preempted on cpu 2 by a hog, moved to cpu 3, run there: an interrupt on cpu 3 before it came
// and one on cpu 2 after it left are not its; the wait on cpu 3 is the migration's.
TEST(OperationCauses, AnOperationAcrossAMigrationCountsEachProcessorWhileTheThreadIsThere)
{
    const std::string text =
        prog_line(2, 0, "tracing_mark_write: start") + idle_line(3, 10, "reschedule_entry: vector=253") +
        idle_line(3, 20, "reschedule_exit: vector=253") +
        prog_line(2, 1100, switch_event("prog", 101, 'R', "hog", 500, 49)) +
        idle_line(3, 1200, "irq_handler_entry: irq=36 name=virtio1-req.0") +
        idle_line(3, 1250, "irq_handler_exit: irq=36 ret=handled") +
        line("migration/2", 28, 28, 2, 1300, "sched_migrate_task: comm=prog pid=101 prio=120 orig_cpu=2 dest_cpu=3") +
        idle_line(3, 1400, switch_event("swapper/3", 0, 'R', "prog", 101)) +
        line("hog", 500, 500, 2, 1500, "irq_handler_entry: irq=36 name=virtio1-req.0") +
        line("hog", 500, 500, 2, 1600, "irq_handler_exit: irq=36 ret=handled") +
        prog_line(3, 2100, "tracing_mark_write: end");
    const Matched matched = match(text, {operation(1000, 2000, 3)});
    const OperationExplanation& explanation = matched.explanations[0];
    ASSERT_FALSE(explanation.unexplained) << *explanation.unexplained;
    ASSERT_EQ(explanation.causes.size(), 2u);
    EXPECT_EQ(explanation.causes[0], share({CauseKind::preemption, "hog", 500, 49}, 200));
    EXPECT_EQ(explanation.causes[1], crossing_share(CauseKind::migration, 100, 2, 3));
    EXPECT_EQ(explanation.own_cycles, 700u);
}

// A local timer interrupt that runs the tick, then a softirq interrupted by a device's interrupt:
// each cycle is counted once, for the innermost interrupt open.
TEST(OperationCauses, NestedInterruptsAreCountedOnce)
{
    const std::string text =
        prog_line(2, 0, "tracing_mark_write: start") + prog_line(2, 1100, "local_timer_entry: vector=236") +
        prog_line(2, 1110, "hrtimer_expire_entry: hrtimer=00000000151e9e32 function=tick_nohz_handler now=1") +
        prog_line(2, 1150, "hrtimer_expire_exit: hrtimer=00000000151e9e32") +
        prog_line(2, 1200, "local_timer_exit: vector=236") + prog_line(2, 1200, "softirq_entry: vec=1 [action=TIMER]") +
        irq(2, 1220, 1240) + prog_line(2, 1300, "softirq_exit: vec=1 [action=TIMER]");
    const Matched matched = match(text, {operation(1000, 2000, 2)});
    const OperationExplanation& explanation = matched.explanations[0];
    ASSERT_FALSE(explanation.unexplained) << *explanation.unexplained;
    EXPECT_EQ(explanation.causes,
              (std::vector<CauseShare>{share({CauseKind::timer_tick, "tick_nohz_handler", 236}, 100),
                                       share({CauseKind::softirq, "TIMER", 1}, 80), share(virtio_irq, 20)}));
    EXPECT_EQ(explanation.own_cycles, 800u);
}

// Each kind of interrupt is named by its source; a local timer by the hrtimer function it ran, the
// scheduler tick's functions as the timer tick.
TEST(OperationCauses, NamesEachInterruptByItsSource)
{
    const auto timer = [](const std::string& function) {
        return prog_line(2, 1100, "local_timer_entry: vector=236") +
               (function.empty()
                    ? ""
                    : prog_line(2, 1110,
                                "hrtimer_expire_entry: hrtimer=00000000151e9e32 function=" + function + " now=1") +
                          prog_line(2, 1150, "hrtimer_expire_exit: hrtimer=00000000151e9e32")) +
               prog_line(2, 1200, "local_timer_exit: vector=236");
    };
    const auto vector_interrupt = [](const std::string& event, int vector) {
        const std::string number = "vector=" + std::to_string(vector);
        return prog_line(2, 1100, event + "_entry: " + number) + prog_line(2, 1200, event + "_exit: " + number);
    };
    const struct {
        std::string events;
        Cause cause;
    } cases[] = {
        {timer("tick_nohz_handler"), {CauseKind::timer_tick, "tick_nohz_handler", 236}},
        {timer("tick_sched_timer"), {CauseKind::timer_tick, "tick_sched_timer", 236}},
        {timer("tick_nohz_highres_handler"), {CauseKind::timer_tick, "tick_nohz_highres_handler", 236}},
        {timer("tick_nohz_lowres_handler"), {CauseKind::timer_tick, "tick_nohz_lowres_handler", 236}},
        {timer("hrtimer_wakeup"), {CauseKind::interrupt, "local timer: hrtimer_wakeup", 236}},
        {timer(""), {CauseKind::interrupt, "local timer", 236}},
        {vector_interrupt("reschedule", 253), {CauseKind::ipi, "reschedule", 253}},
        {vector_interrupt("call_function", 252), {CauseKind::ipi, "call function", 252}},
        {vector_interrupt("call_function_single", 251), {CauseKind::ipi, "call function single", 251}},
    };
    for (const auto& c : cases) {
        const std::string text = prog_line(2, 0, "tracing_mark_write: start") + c.events;
        const Matched matched = match(text, {operation(1000, 2000, 2)});
        const OperationExplanation& explanation = matched.explanations[0];
        ASSERT_FALSE(explanation.unexplained) << c.cause.name << ": " << *explanation.unexplained;
        EXPECT_EQ(explanation.causes, std::vector<CauseShare>{share(c.cause, 100)}) << c.cause.name;
    }
}

// An irq and a softirq whose exits the trace lacks, inside a local timer interrupt: the timer's exit
// closes them with it, so that the processor is inside no interrupt after it.
TEST(TraceActivity, AnInterruptsExitClosesTheOnesNestedInsideItWhoseExitsAreMissing)
{
    const std::string text =
        prog_line(2, 0, "tracing_mark_write: start") + prog_line(2, 1100, "local_timer_entry: vector=236") +
        prog_line(2, 1120, "irq_handler_entry: irq=36 name=virtio1-req.0") +
        prog_line(2, 1130, "softirq_entry: vec=1 [action=TIMER]") + prog_line(2, 1200, "local_timer_exit: vector=236") +
        prog_line(2, 1500, "tracing_mark_write: end");
    const TraceActivity activity = trace_activity(parse_trace_text(text));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (const InterruptSpan& span : activity.interrupts) {
        spans.push_back({span.begin - base, span.end - base});
    }
    EXPECT_EQ(spans, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1100, 1200}, {1120, 1200}, {1130, 1200}}));
    EXPECT_EQ(activity.cpus.at(2), (std::vector<CpuPiece>{{0, 101, -1},
                                                          {base + 1100, 101, 0},
                                                          {base + 1120, 101, 1},
                                                          {base + 1130, 101, 2},
                                                          {base + 1200, 101, -1}}));
}

// An interrupt that was open when the trace began, and a timer interrupt that runs no tick.
TEST(OperationCauses, AnInterruptOpenBeforeTheTraceBeganIsStillOne)
{
    const std::string text =
        prog_line(2, 1150, "irq_handler_exit: irq=36 ret=handled") +
        prog_line(2, 1500, "local_timer_entry: vector=236") +
        prog_line(2, 1510, "hrtimer_expire_entry: hrtimer=0000000000000001 function=hrtimer_wakeup now=1") +
        prog_line(2, 1600, "local_timer_exit: vector=236") + irq(2, 2500, 2600);
    const Matched matched = match(text, {operation(1000, 2000, 2)}, {base, UINT64_MAX, {}, {}});
    const OperationExplanation& explanation = matched.explanations[0];
    ASSERT_FALSE(explanation.unexplained) << *explanation.unexplained;
    EXPECT_EQ(explanation.causes,
              (std::vector<CauseShare>{share(virtio_irq, 150),
                                       share({CauseKind::interrupt, "local timer: hrtimer_wakeup", 236}, 100)}));
}

// What the trace cannot hold is left unexplained, never explained wrongly; operations it holds are
// explained beside them.
TEST(OperationCauses, OperationsTheTraceDoesNotWhollyHoldAreLeftUnexplained)
{
    const std::string text = prog_line(2, 900, "tracing_mark_write: start") + "CPU:2 [LOST 5 EVENTS]\n" +
                             prog_line(2, 1500, "tracing_mark_write: again") +
                             line("other", 600, 600, 3, 1700, "tracing_mark_write: first of cpu 3") +
                             prog_line(2, 4000, "tracing_mark_write: end");
    struct Case {
        Operation operation;
        TraceCoverage coverage;
        std::optional<std::string> reason;
    };
    const TraceCoverage whole{base, base + 5000, {2, 3}, {}};
    const Case cases[] = {
        {operation(800, 950, 2), {base + 850, base + 5000, {}, {}}, "the trace begins after its start"},
        // Events lost between 900 and 1500: over all of it, over its start, over its end, inside it.
        {operation(1000, 1400, 2), whole, "events of processor 2 were lost during it"},
        {operation(1200, 1700, 2), whole, "events of processor 2 were lost during it"},
        {operation(800, 1200, 2), whole, "events of processor 2 were lost during it"},
        {operation(850, 1600, 2), whole, "events of processor 2 were lost during it"},
        {operation(1600, 2000, 2), whole, std::nullopt},
        {operation(1600, 2000, 2), {base, base + 1900, {}, {}}, "the trace ends before its end"},
        {operation(1600, 2000, 2, {4}), whole, "processor 4 was not traced"},
        // Processor 3 overwrote its oldest events: its first event left is after the start.
        {operation(1600, 2000, 2, {3}),
         {base, base + 5000, {2, 3}, {3}},
         "processor 3's buffer begins after its start: its oldest events were overwritten"},
        {operation(1800, 2000, 2, {3}), {base, base + 5000, {2, 3}, {3}}, std::nullopt},
    };
    for (const Case& c : cases) {
        const Matched matched = match(text, {c.operation}, c.coverage);
        EXPECT_EQ(matched.explanations[0].unexplained, c.reason) << c.operation.start - base;
        if (c.reason) {
            EXPECT_TRUE(matched.explanations[0].causes.empty());
        }
    }
    const std::string annotated = "##### CPU 3 buffer started ####\n" + text;
    const Matched matched = match(annotated, {operation(1600, 2000, 2, {3})}, whole);
    EXPECT_EQ(matched.explanations[0].unexplained,
              "processor 3's buffer begins after its start: its oldest events were overwritten");
}

// A hand-off: thread 102 sleeps on cpu 3 while its sender 101 runs on cpu 2 (delayed there by an
// interrupt), wakes it, and cpu 3 leaves its idle loop to run it. The thread is found from the
// trace: the program's task on its processor at its end.
TEST(OperationCauses, AHandOffCountsTheSendersProcessorWhileTheThreadSleeps)
{
    const std::string text = line("prog", 102, program, 3, 500, switch_event("prog", 102, 'S', "swapper/3", 0)) +
                             prog_line(2, 600, "tracing_mark_write: start") + irq(2, 1050, 1150) +
                             prog_line(2, 1300, "sched_waking: comm=prog pid=102 prio=120 target_cpu=003") +
                             idle_line(3, 1800, switch_event("swapper/3", 0, 'R', "prog", 102)) +
                             line("prog", 102, program, 3, 2100, "tracing_mark_write: end");
    Operation handoff{std::nullopt, {program}, base + 1000, base + 2000, 3, {2}};
    const Matched matched = match(text, {handoff});
    const OperationExplanation& explanation = matched.explanations[0];
    ASSERT_FALSE(explanation.unexplained) << *explanation.unexplained;
    EXPECT_EQ(explanation.thread, 102);
    EXPECT_EQ(explanation.causes,
              (std::vector<CauseShare>{crossing_share(CauseKind::wakeup, 500, 2, 3, 500), share(virtio_irq, 100)}));
    EXPECT_EQ(explanation.own_cycles, 400u);
    EXPECT_EQ(explanation.unseen_cycles, 0u);

    // Without the sender's processor nothing says what the sleep waited for.
    handoff.handover_cpus = {};
    const Matched unhanded = match(text, {handoff});
    EXPECT_EQ(unhanded.explanations[0].unseen_cycles, 300u);
}

// The thread is woken on cpu 3, where it last ran, and moved inside its wake-up to cpu 4, which
// leaves its idle loop to run it: the wait is the wake-up's, from the waking on cpu 2 to the run on
// cpu 4, not a migration's; the move itself is named without a share, as every move of the thread is.
TEST(OperationCauses, AWakeUpThatMovesTheThreadIsAWakeUp)
{
    const std::string text =
        line("prog", 102, program, 3, 500, switch_event("prog", 102, 'S', "swapper/3", 0)) +
        prog_line(2, 600, "tracing_mark_write: start") +
        prog_line(2, 1300, "sched_waking: comm=prog pid=102 prio=120 target_cpu=003") +
        prog_line(2, 1310, "sched_migrate_task: comm=prog pid=102 prio=120 orig_cpu=3 dest_cpu=4") +
        idle_line(4, 1800, switch_event("swapper/4", 0, 'R', "prog", 102)) +
        line("prog", 102, program, 4, 2100, "tracing_mark_write: end");
    const Operation woken{102, {program}, base + 1000, base + 2000, 4, {2}};
    const Matched matched = match(text, {woken});
    const OperationExplanation& explanation = matched.explanations[0];
    ASSERT_FALSE(explanation.unexplained) << *explanation.unexplained;
    EXPECT_EQ(explanation.causes, (std::vector<CauseShare>{crossing_share(CauseKind::wakeup, 500, 2, 4, 500),
                                                           crossing_share(CauseKind::migration, 0, 3, 4)}));
    EXPECT_EQ(explanation.own_cycles, 500u);
}

// Sigpong's peer is another process of the program: its preemption on its own processor is the
// sleeping operation's cause; the same task on a processor where no partner waits is not.
TEST(OperationCauses, APartnersPreemptionDelaysTheSleepingThread)
{
    const std::string text =
        line("pong", 200, 200, 3, 500, switch_event("pong", 200, 'R', "hog", 500, 120)) +
        line("ping", 101, program, 2, 600, switch_event("ping", 101, 'S', "swapper/2", 0)) +
        line("hog", 500, 500, 3, 1700, switch_event("hog", 500, 'R', "pong", 200)) +
        line("pong", 200, 200, 3, 1800, "sched_waking: comm=ping pid=101 prio=120 target_cpu=002") +
        idle_line(2, 1900, switch_event("swapper/2", 0, 'R', "ping", 101));
    const Operation ping{101, {program, 200}, base + 1000, base + 2000, 2, {3}};
    const Matched matched = match(text, {ping});
    const OperationExplanation& explanation = matched.explanations[0];
    ASSERT_FALSE(explanation.unexplained) << *explanation.unexplained;
    EXPECT_EQ(explanation.causes, (std::vector<CauseShare>{share({CauseKind::preemption, "hog", 500, 120}, 700),
                                                           crossing_share(CauseKind::wakeup, 100, 3, 2, 100)}));
    EXPECT_EQ(explanation.own_cycles, 200u);

    const Operation unrelated{101, {program}, base + 1000, base + 2000, 2, {3}};
    EXPECT_EQ(match(text, {unrelated}).explanations[0].unseen_cycles, 800u);
}

// A page fault of the thread is named, without a share: only its entry is traced.
TEST(OperationCauses, APageFaultIsNamedWithoutAShare)
{
    const std::string text = prog_line(2, 1200,
                                       "page_fault_user: address=0x7f0000001000 ip=0x401000 "
                                       "error_code=0x6") +
                             line("other", 600, 600, 3, 1300, "page_fault_user: address=0x10 ip=0x20 error_code=0x4");
    const Matched matched = match(text, {operation(1000, 2000, 2)});
    EXPECT_EQ(matched.explanations[0].causes, (std::vector<CauseShare>{share({CauseKind::page_fault, "", -1}, 0)}));
}

// Over two operations with a p50 of 500: the first's 200 cycles of interrupt and 300 of
// preemption lie within its excess of 500; the second's 600 cycles of interrupt are scaled down to
// its excess of 300; a third left unexplained counts in the operations only.
TEST(CauseSummary, SharesOfTheExcessOverTheP50)
{
    const Cause hog{CauseKind::preemption, "hog", 500, 120};
    std::vector<Operation> operations = {operation(0, 1000, 2), operation(2000, 2800, 2), operation(5000, 9000, 2)};
    std::vector<OperationExplanation> explanations(3);
    explanations[0].causes = {share(hog, 300), share(virtio_irq, 200)};
    explanations[1].causes = {share(virtio_irq, 600)};
    explanations[2].unexplained = "events of processor 2 were lost during it";
    const CauseSummary summary = summarise_causes(operations, explanations, 500);
    EXPECT_EQ(summary.operations, 3u);
    EXPECT_EQ(summary.explained, 2u);
    EXPECT_EQ(summary.excess_cycles, 800u);
    EXPECT_EQ(summary.causes, (std::vector<CauseTotal>{{virtio_irq, 2, 500, 500.0 / 800}, {hog, 1, 300, 300.0 / 800}}));
    EXPECT_EQ(summary.not_seen_cycles, 0u);

    // With a larger p50 the first operation has only 100 cycles of excess, the second none.
    const CauseSummary tight = summarise_causes(operations, explanations, 900);
    EXPECT_EQ(tight.excess_cycles, 100u);
    EXPECT_EQ(tight.causes, (std::vector<CauseTotal>{{hog, 1, 60, 0.6}, {virtio_irq, 2, 40, 0.4}}));
    EXPECT_EQ(tight.not_seen_cycles, 0u);

    // Causes that cover only part of the excess leave the rest not seen.
    explanations[1].causes = {};
    const CauseSummary partial = summarise_causes(operations, explanations, 500);
    EXPECT_EQ(partial.not_seen_cycles, 300u);
    EXPECT_DOUBLE_EQ(partial.not_seen_share, 300.0 / 800);

    // Of equal excess, the cause seen in more operations comes first.
    explanations[0].causes = {share(hog, 300), share(virtio_irq, 150)};
    explanations[1].causes = {share(virtio_irq, 150)};
    const CauseSummary tied = summarise_causes(operations, explanations, 500);
    EXPECT_EQ(tied.causes, (std::vector<CauseTotal>{{virtio_irq, 2, 300, 300.0 / 800}, {hog, 1, 300, 300.0 / 800}}));
}

} // namespace
