// Reading a trace instance's text: every event that names a cause, field by field, the heads of
// lines whose comm holds blanks, dashes or brackets, comments, buffer starts and lost events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trace_text.h"

namespace {

// One line and what it says; the fields not given stay at their defaults.
struct EventCase {
    // Held without its line end, which the test adds before parsing.
    std::string line;
    // Compared as a whole, so a field that the parser fills without cause fails the case just as a
    // wrong value does.
    TraceEvent expected;
};

// Fills what the head of a line and the event's name give; a case then adds the fields read from
// the event's own text. A tgid of -1 means that the line shows none.
TraceEvent head(std::uint64_t timestamp, int cpu, TraceTask current, int tgid, EventKind kind)
{
    TraceEvent event;
    event.timestamp = timestamp;
    event.cpu = cpu;
    event.current = std::move(current);
    event.tgid = tgid;
    event.kind = kind;
    return event;
}

std::vector<EventCase> event_cases()
{
    std::vector<EventCase> cases;
    // The third member is the priority. The head of a line shows none, so the current task has -1
    // even where the event's text gives 120 for the same thread.
    const TraceTask semring{"semring", 6804, -1};
    const TraceTask idle{"<idle>", 0, -1};
    {
        TraceEvent e = head(2085472654311, 2, {"sh", 6803, -1}, 6803, EventKind::task_switch);
        // The prev_ fields go to previous and the next_ fields to task, so task is the thread that
        // gets the processor.
        e.previous = {"sh", 6803, 120};
        e.previous_state = 'D';
        e.task = {"sh", 6804, 120};
        cases.push_back({"              sh-6803    (   6803) [002] d..2. 2085472654311: sched_switch: prev_comm=sh "
                         "prev_pid=6803 prev_prio=120 prev_state=D ==> next_comm=sh next_pid=6804 next_prio=120",
                         e});
    }
    {
        // A comm with a blank, a real-time priority, a state "R+".
        TraceEvent e = head(100, 3, {"Web Content", 4242, -1}, 4200, EventKind::task_switch);
        e.previous = {"Web Content", 4242, 120};
        // The text says R+, but only the letter is kept.
        e.previous_state = 'R';
        // The name has to run up to " next_pid=": cut at its first blank it would be "hog".
        e.task = {"hog worker", 77, 49};
        cases.push_back({"     Web Content-4242    (   4200) [003] d..2. 100: sched_switch: prev_comm=Web Content "
                         "prev_pid=4242 prev_prio=120 prev_state=R+ ==> next_comm=hog worker next_pid=77 next_prio=49",
                         e});
    }
    {
        TraceEvent e = head(2085483887046, 3, {"semring", 6806, -1}, 6804, EventKind::task_waking);
        // The thread being woken, 6805, not the one that wakes it, which the head names as 6806.
        e.task = {"semring", 6805, 120};
        // The text pads the processor to three digits, 002.
        e.target_cpu = 2;
        cases.push_back({"         semring-6806    (   6804) [003] d..2. 2085483887046: sched_waking: comm=semring "
                         "pid=6805 prio=120 target_cpu=002",
                         e});
    }
    {
        // Has the same fields as sched_waking, so the kind must come from the event's name. The
        // flags, here dN.5., are not kept.
        TraceEvent e = head(2085472810449, 2, semring, 6804, EventKind::task_wakeup);
        e.task = {"sh", 6803, 120};
        e.target_cpu = 2;
        cases.push_back({"         semring-6804    (   6804) [002] dN.5. 2085472810449: sched_wakeup: comm=sh pid=6803 "
                         "prio=120 target_cpu=002",
                         e});
    }
    {
        TraceEvent e = head(2085498653515, 2, {"migration/2", 28, -1}, 28, EventKind::task_migration);
        // The thread that is moved; the head names the migration thread that was running at the
        // time.
        e.task = {"sigpong", 6808, 120};
        // orig_cpu and dest_cpu become origin_cpu and target_cpu, the latter shared with the
        // wakeup events.
        e.origin_cpu = 2;
        e.target_cpu = 3;
        cases.push_back({"     migration/2-28      (     28) [002] d..3. 2085498653515: sched_migrate_task: "
                         "comm=sigpong pid=6808 prio=120 orig_cpu=2 dest_cpu=3",
                         e});
    }
    {
        TraceEvent e = head(2249649952309, 14, {"cc1plus", 9536, -1}, 9536, EventKind::irq_entry);
        e.number = 36;
        // Dashes and dots belong to the name, which runs to the end of the line.
        e.name = "virtio1-req.0";
        cases.push_back({"         cc1plus-9536    (   9536) [014] d.h.. 2249649952309: irq_handler_entry: irq=36 "
                         "name=virtio1-req.0",
                         e});
    }
    {
        // The comm of a kernel worker, its pid left-aligned.
        TraceEvent e = head(2249667279468, 14, {"kworker/u60:2", 109, -1}, 109, EventKind::irq_exit);
        // The exit line carries no name, so name stays empty, and ret=handled is not kept.
        e.number = 36;
        cases.push_back({"   kworker/u60:2-109     (    109) [014] dNh.. 2249667279468: irq_handler_exit: irq=36 "
                         "ret=handled",
                         e});
    }
    {
        TraceEvent e = head(2085473743189, 2, semring, 6804, EventKind::softirq_entry);
        e.number = 9;
        // The action is stored without its brackets and without the "action=" before it.
        e.name = "RCU";
        cases.push_back({"         semring-6804    (   6804) [002] ..s.. 2085473743189: softirq_entry: vec=9 "
                         "[action=RCU]",
                         e});
    }
    {
        TraceEvent e = head(2085473745541, 2, semring, 6804, EventKind::softirq_exit);
        e.number = 9;
        // Unlike an interrupt's exit, a softirq's exit repeats the name, and it is read here too.
        e.name = "RCU";
        cases.push_back(
            {"         semring-6804    (   6804) [002] ..s.. 2085473745541: softirq_exit: vec=9 [action=RCU]", e});
    }
    // These events share one layout and differ only in name. The call_function and
    // call_function_single names begin alike, so a name has to be matched to its end.
    const std::pair<const char*, EventKind> vectors[] = {
        {"local_timer_entry", EventKind::local_timer_entry},
        {"local_timer_exit", EventKind::local_timer_exit},
        {"reschedule_entry", EventKind::reschedule_entry},
        {"reschedule_exit", EventKind::reschedule_exit},
        {"call_function_entry", EventKind::call_function_entry},
        {"call_function_exit", EventKind::call_function_exit},
        {"call_function_single_entry", EventKind::call_function_single_entry},
        {"call_function_single_exit", EventKind::call_function_single_exit},
    };
    for (const auto& [name, kind] : vectors) {
        // The idle task's tgid column holds dashes instead of a number, which reads as -1.
        TraceEvent e = head(2085470212910, 2, idle, -1, kind);
        e.number = 251;
        std::string line = "          <idle>-0       (-------) [002] d.h1. 2085470212910: ";
        line.append(name).append(": vector=251");
        cases.push_back({line, e});
    }
    {
        TraceEvent e = head(2085473722756, 2, semring, 6804, EventKind::hrtimer_entry);
        // The name is the timer's function; the hrtimer address and the now value are dropped.
        e.name = "tick_nohz_handler";
        cases.push_back({"         semring-6804    (   6804) [002] d.h.. 2085473722756: hrtimer_expire_entry: "
                         "hrtimer=00000000151e9e32 function=tick_nohz_handler now=852728003407",
                         e});
    }
    // The line gives nothing but the timer's address, which is not kept, so the head alone is
    // expected.
    cases.push_back({"         semring-6804    (   6804) [002] d.h.. 2085473735104: hrtimer_expire_exit: "
                     "hrtimer=00000000151e9e32",
                     head(2085473735104, 2, semring, 6804, EventKind::hrtimer_exit)});
    {
        TraceEvent e = head(2085498473636, 2, {"sigpong", 6807, -1}, 6807, EventKind::signal_generate);
        e.number = 10;
        // The receiver of the signal, while the sender is the current task. The text gives no
        // priority, hence -1.
        e.task = {"sigpong", 6808, -1};
        cases.push_back({"         sigpong-6807    (   6807) [002] d..1. 2085498473636: signal_generate: sig=10 "
                         "errno=0 code=0 comm=sigpong pid=6808 grp=1 res=0",
                         e});
    }
    {
        // The signal reaches the current task itself and the text names no other, so task keeps
        // its defaults.
        TraceEvent e = head(2085498847971, 3, {"sigpong", 6808, -1}, 6808, EventKind::signal_deliver);
        e.number = 10;
        cases.push_back({"         sigpong-6808    (   6808) [003] d..1. 2085498847971: signal_deliver: sig=10 "
                         "errno=0 code=0 sa_handler=55bba16b4d80 sa_flags=4000000",
                         e});
    }
    {
        TraceEvent e = head(2046103826036, 2, {"cc1plus", 6341, -1}, 6341, EventKind::page_fault);
        // Read as hexadecimal with its 0x prefix; ip and error_code are not kept.
        e.address = 0x7fc48739f002;
        cases.push_back({"         cc1plus-6341    (   6341) [002] d.... 2046103826036: page_fault_user: "
                         "address=0x7fc48739f002 ip=0xfe4c29 error_code=0x6",
                         e});
    }
    {
        TraceEvent e = head(2085472505424, 2, {"sh", 6803, -1}, 6803, EventKind::marker);
        // All text after the event's name is the marker, so the colon and the blanks inside it
        // must not end it.
        e.name = "rtsuite start: semlock 1";
        cases.push_back({"              sh-6803    (   6803) [002] ...1. 2085472505424: tracing_mark_write: rtsuite "
                         "start: semlock 1",
                         e});
    }
    {
        // Without the tgid column and without the flags; a comm with a dash and brackets.
        TraceEvent e = head(55, 1, {"a-[b] c", 8, -1}, -1, EventKind::marker);
        // The pid follows the last dash before the processor's brackets: the comm is "a-[b] c" and
        // the pid 8. Neither the first dash nor [b] may be taken for the head's own.
        e.name = "the end";
        cases.push_back({"         a-[b] c-8     [001] 55: tracing_mark_write: the end", e});
    }
    return cases;
}

TEST(TraceText, ReadsEachEventFieldByField)
{
    for (const EventCase& c : event_cases()) {
        const TraceText trace = parse_trace_text(c.line + "\n");
        EXPECT_TRUE(trace.unreadable.empty()) << c.line;
        // Stops the test here, since events[0] would read past the end of an empty vector.
        ASSERT_EQ(trace.events.size(), 1u) << c.line;
        EXPECT_EQ(trace.events[0], c.expected) << c.line;
    }
}

TEST(TraceText, CountsOtherEventsAndKeepsWhatItCannotRead)
{
    const TraceText trace =
        parse_trace_text("# tracer: nop\n"
                         "#\n"
                         "# entries-in-buffer/entries-written: 285/285   #P:15\n"
                         "#           TASK-PID       TGID    CPU#  |||||  TIMESTAMP  FUNCTION\n"
                         "\n"
                         "            bash-10  (     10) [001] d.... 70: sys_enter: NR 1 (1, 2, 3)\n"
                         "            bash-10  (     10) [001] d.... 71: sched_switch: prev_comm=bash\n"
                         "this is not a trace line\n"
                         "            bash-10  (     10) [001] d.... 72: irq_handler_entry: irq=x name=y\n");
    EXPECT_TRUE(trace.events.empty());
    // sys_enter has a readable head but is no event the parser keeps, so it is only counted. The
    // comment lines and the blank line count nowhere.
    EXPECT_EQ(trace.other_events, 1u);
    // Kept word for word and in order, for three reasons: a known event without its fields, a line
    // without a head, and a number that is not one.
    EXPECT_EQ(trace.unreadable, (std::vector<std::string>{
                                    "            bash-10  (     10) [001] d.... 71: sched_switch: prev_comm=bash",
                                    "this is not a trace line",
                                    "            bash-10  (     10) [001] d.... 72: irq_handler_entry: irq=x name=y"}));
    EXPECT_FALSE(trace.clock_mismatch.has_value());
}

// A lost-events marker lies between the processor's events around it in the text, whatever other
// processors wrote in between; the buffer-start annotation names its processor.
TEST(TraceText, KeepsLostEventsBetweenTheirProcessorsEventsAndBufferStarts)
{
    const TraceText trace =
        parse_trace_text("##### CPU 3 buffer started ####\n"
                         "CPU:2 [LOST EVENTS]\n"
                         "          <idle>-0       (-------) [002] d.h1. 100: reschedule_entry: vector=253\n"
                         "          <idle>-0       (-------) [003] d.h1. 110: reschedule_entry: vector=253\n"
                         "CPU:2 [LOST 17 EVENTS]\n"
                         "          <idle>-0       (-------) [003] d.h1. 120: reschedule_exit: vector=253\n"
                         "          <idle>-0       (-------) [002] d.h1. 130: reschedule_exit: vector=253\n"
                         "CPU:3 [LOST 4 EVENTS]\n");
    EXPECT_EQ(trace.buffer_started_cpus, (std::set<int>{3}));
    // Each entry holds the processor, the count if given, and the times of that processor's events
    // before and after the loss. The 17 lost on processor 2 lie between 100 and 130, although the
    // lines next to the marker are processor 3's at 110 and 120. A side without an event stays
    // empty, as before 100 and after 120.
    EXPECT_EQ(trace.lost, (std::vector<LostEvents>{
                              {2, std::nullopt, std::nullopt, 100}, {2, 17, 100, 130}, {3, 4, 120, std::nullopt}}));
    // The markers and the buffer start are not events themselves.
    EXPECT_EQ(trace.events.size(), 4u);
}

// Another trace clock writes seconds; such a trace cannot be matched to counter readings.
TEST(TraceText, NamesATimestampInSeconds)
{
    const std::string line = "              sh-6803    (   6803) [002] ...1. 2085.472505: tracing_mark_write: start";
    const TraceText trace = parse_trace_text(line + "\n");
    // The whole line is kept as the evidence. The dot in 2085.472505 gives the other clock away,
    // and no event is made of the line.
    EXPECT_EQ(trace.clock_mismatch, line);
    EXPECT_TRUE(trace.events.empty());
}

TEST(TraceText, FindsAMarkerByItsText)
{
    // The tgid is accepted without padding, as (1).
    const TraceText trace = parse_trace_text("              sh-1 (1) [002] ...1. 50: tracing_mark_write: other\n"
                                             "              sh-1 (1) [002] ...1. 60: tracing_mark_write: start 2\n"
                                             "              sh-1 (1) [002] ...1. 70: tracing_mark_write: start 2\n");
    // Two markers have this text; the first one, at 60, is returned.
    EXPECT_EQ(marker_timestamp(trace, "start 2"), 60u);
    // The whole text must match: "start" is only the beginning of "start 2".
    EXPECT_EQ(marker_timestamp(trace, "start"), std::nullopt);
}

} // namespace
