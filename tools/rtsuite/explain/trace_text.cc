/*
 * Turns the text of a trace file into typed events, in the order of its lines. parse_trace_text
 * sorts the lines into comments, lost-event markers and event lines; parse_head reads what stands
 * before an event's fields, and the event's name then picks a row of event_formats. That row's
 * keys cut the fields into values and its fill function stores them in the TraceEvent. The helpers
 * report text they cannot read with an empty optional or false, so one bad line is set aside and
 * reading goes on. Heads and values are views into the caller's text, which must outlive the
 * parsing.
 */
#include "trace_text.h"

#include <charconv>
#include <map>
#include <vector>

namespace {

// A number written in base (leading zeros allowed, "0x" before a hexadecimal one) filling the text.
template <typename Number>
std::optional<Number> parse_number(std::string_view text, int base = 10)
{
    // std::from_chars does not accept "0x" itself, so it is cut off first; "0x" alone then leaves
    // an empty text, which is refused.
    if (base == 16 && text.starts_with("0x")) {
        text.remove_prefix(2);
    }
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be used up: "12a" stops at the "a" and gives none, as does a number too
    // large for Number.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// text without the blanks around it.
std::string_view trim_blanks(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// What stands before an event's name: the running task, its process, the processor, the timestamp.
struct LineHead {
    TraceTask current;
    int tgid = -1;
    int cpu = -1;
    std::string_view timestamp; // as written, without its colon
    std::string_view event;     // the event's name
    std::string_view fields;    // what follows "<event>: "
};

// The task and process before " [cpu]": "<comm>-<pid> (<tgid>)" or "<comm>-<pid>".
bool parse_task(std::string_view text, LineHead& head)
{
    text = trim_blanks(text);
    if (text.ends_with(')')) {
        // The last "(" is taken because a comm may hold one too.
        const size_t open = text.rfind('(');
        if (open == std::string_view::npos) {
            return false;
        }
        // The length leaves out both parentheses: "(123)" with open at 0 has size 5, so 3
        // characters are taken from position 1.
        const std::string_view tgid = trim_blanks(text.substr(open + 1, text.size() - open - 2));
        if (tgid.find_first_not_of('-') == std::string_view::npos) {
            head.tgid = -1; // "(-------)": the idle task, or a process the trace does not know
        } else if (const auto number = parse_number<int>(tgid)) {
            head.tgid = *number;
        } else {
            return false;
        }
        text = trim_blanks(text.substr(0, open));
    }
    // The last dash separates the pid, since a comm may hold dashes: "my-task-42" gives "my-task"
    // and 42.
    const size_t dash = text.rfind('-');
    const auto pid = dash == std::string_view::npos ? std::nullopt : parse_number<int>(text.substr(dash + 1));
    if (!pid) {
        return false;
    }
    // The head of a line tells no priority, hence -1.
    head.current = {std::string(text.substr(0, dash)), *pid, -1};
    return true;
}

// "[cpu] flags timestamp: event: fields" after the task; the flags may be left out.
bool parse_after_task(std::string_view text, LineHead& head)
{
    // text begins at the "[" that parse_head is trying. For "[003] " close is 4, so the 3
    // characters from position 1 are read as processor 3. A bracket inside a comm usually fails
    // here, and the next one is tried.
    const size_t close = text.find("] ");
    const auto cpu = close == std::string_view::npos ? std::nullopt : parse_number<int>(text.substr(1, close - 1));
    if (!cpu) {
        return false;
    }
    head.cpu = *cpu;
    text = trim_blanks(text.substr(close + 2));
    const size_t colon = text.find(": ");
    if (colon == std::string_view::npos) {
        return false;
    }
    std::string_view before_colon = text.substr(0, colon);
    // Flags, if any, stand before the last blank, so the timestamp is what follows it; without a
    // blank the whole text is the timestamp.
    const size_t blank = before_colon.rfind(' ');
    head.timestamp = blank == std::string_view::npos ? before_colon : before_colon.substr(blank + 1);
    // A dot is let through on purpose: a timestamp such as "5071.123456" still makes a valid head,
    // and parse_trace_text can then report it as a clock mismatch instead of an unreadable line.
    if (head.timestamp.empty() || head.timestamp.find_first_not_of("0123456789.") != std::string_view::npos) {
        return false;
    }
    text.remove_prefix(colon + 2);
    const size_t name_end = text.find(':');
    if (name_end == std::string_view::npos) {
        return false;
    }
    head.event = text.substr(0, name_end);
    head.fields = text.substr(name_end + 1);
    // One blank at most is removed, so further blanks at the start of a marker's text stay part of
    // it.
    if (head.fields.starts_with(' ')) {
        head.fields.remove_prefix(1);
    }
    return !head.event.empty() && head.event.find(' ') == std::string_view::npos;
}

// The head of an event line; a comm may hold "[" too, so every "[" is tried from the left.
std::optional<LineHead> parse_head(std::string_view line)
{
    for (size_t open = line.find('['); open != std::string_view::npos; open = line.find('[', open + 1)) {
        // A fresh head for each try, so that a tgid or processor stored by a failed try cannot
        // leak into the next.
        LineHead head;
        if (open > 0 && parse_task(line.substr(0, open), head) && parse_after_task(line.substr(open), head)) {
            return head;
        }
    }
    return std::nullopt;
}

// The values of fields written "key=value key=value ...": each key is given with the text that
// precedes it, the first with none; a value runs to the next key, the last to the end.
std::optional<std::vector<std::string_view>> field_values(std::string_view fields,
                                                          const std::vector<std::string_view>& keys)
{
    std::vector<std::string_view> values;
    // keys must not be empty. The marker's single key is "", which every text starts with, so its
    // one value is the whole of the fields.
    if (!fields.starts_with(keys.front())) {
        return std::nullopt;
    }
    size_t value_start = keys.front().size();
    // Each round ends the value of the key before it, and the last round, with key == keys.size(),
    // takes the rest. With "irq=" and " name=", "irq=24 name=eth0" gives "24" from 4 to 6, then
    // "eth0" from 12 to the end. On success there are exactly as many values as keys.
    for (size_t key = 1; key <= keys.size(); ++key) {
        const size_t value_end = key < keys.size() ? fields.find(keys[key], value_start) : fields.size();
        if (value_end == std::string_view::npos) {
            return std::nullopt;
        }
        values.push_back(fields.substr(value_start, value_end - value_start));
        if (key < keys.size()) {
            value_start = value_end + keys[key].size();
        }
    }
    return values;
}

// A task given as comm, pid and prio values.
std::optional<TraceTask> task_of(std::string_view comm, std::string_view pid, std::string_view priority)
{
    const auto pid_number = parse_number<int>(pid);
    const auto priority_number = parse_number<int>(priority);
    if (!pid_number || !priority_number) {
        return std::nullopt;
    }
    return TraceTask{std::string(comm), *pid_number, *priority_number};
}

using Values = std::vector<std::string_view>;

// Each fill_ function stores an event's values in it; false when one cannot be read.
bool fill_switch(TraceEvent& event, const Values& values)
{
    // The indexes follow the keys of sched_switch in event_formats: 0 to 2 the task leaving, 3 its
    // state, 4 to 6 the task coming in.
    const auto previous = task_of(values[0], values[1], values[2]);
    const auto next = task_of(values[4], values[5], values[6]);
    if (!previous || !next || values[3].empty()) {
        return false;
    }
    event.previous = *previous;
    // The first character alone is kept, so "R+" is stored as 'R'; the check above makes sure
    // there is one.
    event.previous_state = values[3].front();
    event.task = *next;
    return true;
}

// Serves both sched_waking and sched_wakeup. event.task is the task being woken; the one running
// at the time is in event.current.
bool fill_wakeup(TraceEvent& event, const Values& values)
{
    const auto task = task_of(values[0], values[1], values[2]);
    const auto target = parse_number<int>(values[3]);
    if (!task || !target) {
        return false;
    }
    event.task = *task;
    event.target_cpu = *target;
    return true;
}

// The destination goes into target_cpu, the same field a wake-up uses for its processor.
bool fill_migration(TraceEvent& event, const Values& values)
{
    const auto task = task_of(values[0], values[1], values[2]);
    const auto origin = parse_number<int>(values[3]);
    const auto destination = parse_number<int>(values[4]);
    if (!task || !origin || !destination) {
        return false;
    }
    event.task = *task;
    event.origin_cpu = *origin;
    event.target_cpu = *destination;
    return true;
}

// The number of the first value alone (irq, softirq, vector or signal number).
bool fill_number(TraceEvent& event, const Values& values)
{
    // Some events using this have a second key, such as " ret=", whose value is not read. The key
    // is still needed: without it the first value would run to the end of the line and not parse
    // as a number.
    const auto number = parse_number<int>(values[0]);
    if (number) {
        event.number = *number;
    }
    return number.has_value();
}

// The number of the first value, and the second as the name (irq name, softirq action).
bool fill_numbered(TraceEvent& event, const Values& values)
{
    std::string_view name = values[1];
    // The key " [action=" has already taken the opening bracket, so "RCU]" is what arrives and
    // only the closing one is left to remove.
    if (name.ends_with(']')) {
        name.remove_suffix(1); // softirq: "vec=9 [action=RCU]"
    }
    event.name = std::string(name);
    return fill_number(event, values);
}

// Keeps the function's name up to the first blank, dropping what the event writes after it;
// "tick_sched_timer now=123" gives "tick_sched_timer". The timer's address in values[0] is not
// kept.
bool fill_hrtimer_entry(TraceEvent& event, const Values& values)
{
    const std::string_view function = values[1];
    event.name = std::string(function.substr(0, function.find(' ')));
    return !event.name.empty();
}

// For events whose kind, time and processor say enough. The table needs a function here because
// fill is called without a null check.
bool fill_nothing(TraceEvent&, const Values&)
{
    return true;
}

// event.task is the task the signal is for, with priority -1 because the event does not give one.
// The keys after " pid=" are there to end the pid's value.
bool fill_signal_generate(TraceEvent& event, const Values& values)
{
    const auto signal = parse_number<int>(values[0]);
    const auto pid = parse_number<int>(values[4]);
    if (!signal || !pid) {
        return false;
    }
    event.number = *signal;
    event.task = {std::string(values[3]), *pid, -1};
    return true;
}

// The address is read as hexadecimal with or without "0x", so "0x1000" gives 4096.
bool fill_page_fault(TraceEvent& event, const Values& values)
{
    const auto address = parse_number<std::uint64_t>(values[0], 16);
    if (!address) {
        return false;
    }
    event.address = *address;
    return true;
}

// The text is kept exactly as written, since marker_timestamp compares it whole.
bool fill_marker(TraceEvent& event, const Values& values)
{
    event.name = std::string(values[0]);
    return true;
}

// How one event's fields are written and read.
struct EventFormat {
    EventKind kind;
    std::vector<std::string_view> keys; // each with the text before it
    // Called with one value per key, so a fill function indexes them unchecked; a change to a
    // row's keys must be matched in the indexes of its function.
    bool (*fill)(TraceEvent&, const Values&);
};

// The fields of the irq_vectors events.
const std::vector<std::string_view> vector_keys = {"vector="};

// The events read, by the name the trace writes.
const std::map<std::string_view, EventFormat, std::less<>> event_formats = {
    {"sched_switch",
     {EventKind::task_switch,
      {"prev_comm=", " prev_pid=", " prev_prio=", " prev_state=", " ==> next_comm=", " next_pid=", " next_prio="},
      fill_switch}},
    {"sched_waking", {EventKind::task_waking, {"comm=", " pid=", " prio=", " target_cpu="}, fill_wakeup}},
    {"sched_wakeup", {EventKind::task_wakeup, {"comm=", " pid=", " prio=", " target_cpu="}, fill_wakeup}},
    {"sched_migrate_task",
     {EventKind::task_migration, {"comm=", " pid=", " prio=", " orig_cpu=", " dest_cpu="}, fill_migration}},
    {"irq_handler_entry", {EventKind::irq_entry, {"irq=", " name="}, fill_numbered}},
    {"irq_handler_exit", {EventKind::irq_exit, {"irq=", " ret="}, fill_number}},
    {"softirq_entry", {EventKind::softirq_entry, {"vec=", " [action="}, fill_numbered}},
    {"softirq_exit", {EventKind::softirq_exit, {"vec=", " [action="}, fill_numbered}},
    {"local_timer_entry", {EventKind::local_timer_entry, vector_keys, fill_number}},
    {"local_timer_exit", {EventKind::local_timer_exit, vector_keys, fill_number}},
    {"reschedule_entry", {EventKind::reschedule_entry, vector_keys, fill_number}},
    {"reschedule_exit", {EventKind::reschedule_exit, vector_keys, fill_number}},
    {"call_function_entry", {EventKind::call_function_entry, vector_keys, fill_number}},
    {"call_function_exit", {EventKind::call_function_exit, vector_keys, fill_number}},
    {"call_function_single_entry", {EventKind::call_function_single_entry, vector_keys, fill_number}},
    {"call_function_single_exit", {EventKind::call_function_single_exit, vector_keys, fill_number}},
    {"hrtimer_expire_entry", {EventKind::hrtimer_entry, {"hrtimer=", " function="}, fill_hrtimer_entry}},
    {"hrtimer_expire_exit", {EventKind::hrtimer_exit, {"hrtimer="}, fill_nothing}},
    {"signal_generate",
     {EventKind::signal_generate,
      {"sig=", " errno=", " code=", " comm=", " pid=", " grp=", " res="},
      fill_signal_generate}},
    {"signal_deliver", {EventKind::signal_deliver, {"sig=", " errno="}, fill_number}},
    {"page_fault_user", {EventKind::page_fault, {"address=", " ip="}, fill_page_fault}},
    {"tracing_mark_write", {EventKind::marker, {""}, fill_marker}},
};

// "##### CPU N buffer started ####": the number, or none for another comment.
std::optional<int> buffer_started_cpu(std::string_view line)
{
    constexpr std::string_view prefix = "##### CPU ";
    constexpr std::string_view suffix = " buffer started ####";
    // The size check matters because prefix and suffix can share a blank: "##### CPU buffer
    // started ####" has both but is 29 characters against 30, and the subtraction below would wrap
    // around.
    if (!line.starts_with(prefix) || !line.ends_with(suffix) || line.size() <= prefix.size() + suffix.size()) {
        return std::nullopt;
    }
    return parse_number<int>(line.substr(prefix.size(), line.size() - prefix.size() - suffix.size()));
}

// "CPU:N [LOST M EVENTS]" or "CPU:N [LOST EVENTS]", or none.
std::optional<LostEvents> lost_events(std::string_view line)
{
    constexpr std::string_view prefix = "CPU:";
    const size_t open = line.find(" [LOST ");
    if (!line.starts_with(prefix) || open == std::string_view::npos || !line.ends_with("EVENTS]")) {
        return std::nullopt;
    }
    const auto cpu = parse_number<int>(line.substr(prefix.size(), open - prefix.size()));
    if (!cpu) {
        return std::nullopt;
    }
    LostEvents lost;
    lost.cpu = *cpu;
    // Both " [LOST " and "EVENTS]" are 7 characters long. "CPU:2 [LOST 15 EVENTS]" has open at 5
    // and size 22, leaving the 3 characters "15 "; without a number nothing is left and count
    // stays unset.
    const std::string_view count = line.substr(open + 7, line.size() - open - 7 - 7);
    if (!count.empty()) {
        lost.count = parse_number<std::uint64_t>(trim_blanks(count));
        if (!lost.count) {
            return std::nullopt;
        }
    }
    return lost;
}

} // namespace

TraceText parse_trace_text(std::string_view text)
{
    TraceText trace;
    std::map<int, std::uint64_t> last_timestamp;  // per processor, so far
    // Indexes rather than pointers, because trace.lost keeps growing while gaps are open.
    std::map<int, std::vector<size_t>> open_gaps; // per processor: lost markers waiting for its next event
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::string_view content = trim_blanks(line);
        if (content.empty()) {
            continue;
        }
        if (content.front() == '#') {
            if (const auto cpu = buffer_started_cpu(content)) {
                trace.buffer_started_cpus.insert(*cpu);
            }
            continue;
        }
        if (auto lost = lost_events(content)) {
            // When no event of this processor has been read yet, after is left as it was.
            if (const auto last = last_timestamp.find(lost->cpu); last != last_timestamp.end()) {
                lost->after = last->second;
            }
            open_gaps[lost->cpu].push_back(trace.lost.size());
            trace.lost.push_back(*lost);
            continue;
        }
        const std::optional<LineHead> head = parse_head(line);
        if (!head) {
            trace.unreadable.emplace_back(line);
            continue;
        }
        const auto timestamp = parse_number<std::uint64_t>(head->timestamp);
        // The first such line is kept as the example. None of these lines becomes an event, closes
        // a gap or moves last_timestamp.
        if (!timestamp) {
            if (!trace.clock_mismatch) {
                trace.clock_mismatch = std::string(line);
            }
            continue;
        }
        // Done before the event's name is looked up, so that an event of an unlisted kind or with
        // unreadable fields still bounds the gap. Several markers in a row get the same before; a
        // gap with no later event on its processor keeps its initial one.
        for (const size_t gap : open_gaps[head->cpu]) {
            trace.lost[gap].before = *timestamp;
        }
        // Without this, later events would overwrite before and stretch the gap.
        open_gaps[head->cpu].clear();
        last_timestamp[head->cpu] = *timestamp;
        const auto format = event_formats.find(head->event);
        if (format == event_formats.end()) {
            ++trace.other_events;
            continue;
        }
        TraceEvent event;
        event.timestamp = *timestamp;
        event.cpu = head->cpu;
        event.current = head->current;
        event.tgid = head->tgid;
        event.kind = format->second.kind;
        const auto values = field_values(head->fields, format->second.keys);
        // A fill function may have stored some values before failing; the event is then dropped
        // whole, as it is added only after this check.
        if (!values || !format->second.fill(event, *values)) {
            trace.unreadable.emplace_back(line);
            continue;
        }
        trace.events.push_back(std::move(event));
    }
    return trace;
}

// With several markers of the same text, the first in the trace counts; none when no marker
// matches exactly.
std::optional<std::uint64_t> marker_timestamp(const TraceText& trace, std::string_view text)
{
    for (const TraceEvent& event : trace.events) {
        if (event.kind == EventKind::marker && event.name == text) {
            return event.timestamp;
        }
    }
    return std::nullopt;
}
