// The kinds of causes of a slow operation, a row each: the name the run file gives it and the label
// the notes and the chart give one such cause. A kind is added as one row; one without a row fails
// to build.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

enum class CauseKind {
    preemption, // another task ran where the operation's thread (or its partner) was waiting
    interrupt,  // a device interrupt, or a local timer interrupt that ran no tick
    timer_tick, // the local timer interrupt that ran the scheduler tick
    ipi,        // an interprocessor interrupt: reschedule or call function
    softirq,
    wakeup,     // a woken thread waited for its idle processor to run it
    migration,  // the thread was moved to another processor
    page_fault, // a fault in the thread's own code (its entry only is traced, so it has no share)
    count,      // not a kind: how many there are
};

// What one cause's label is written from.
struct CauseLabelParts {
    std::string_view name;       // the task's comm, the irq's, the softirq's or the IPI's name
    int number = -1;             // pid, irq number, vector or softirq number; -1 for none
    std::string_view scheduling; // a preempting task's policy and priority as words ("FIFO 50")
};

struct CauseKindRow {
    CauseKind kind;
    const char* name;                             // in the run file
    std::string (*label)(const CauseLabelParts&); // in the notes and the chart
};

inline constexpr CauseKindRow cause_kinds[] = {
    {.kind = CauseKind::preemption,
     .name = "preemption",
     .label =
         [](const CauseLabelParts& cause) {
             return "preempted by " + std::string(cause.name) + " (pid " + std::to_string(cause.number) + ", " +
                    std::string(cause.scheduling) + ")";
         }},
    {.kind = CauseKind::interrupt,
     .name = "interrupt",
     .label =
         [](const CauseLabelParts& cause) {
             return "interrupt " + std::string(cause.name) +
                    (cause.number >= 0 ? " (irq " + std::to_string(cause.number) + ")" : "");
         }},
    {.kind = CauseKind::timer_tick,
     .name = "timer_tick",
     .label = [](const CauseLabelParts&) { return std::string("timer tick"); }},
    {.kind = CauseKind::ipi,
     .name = "ipi",
     .label = [](const CauseLabelParts& cause) { return "IPI " + std::string(cause.name); }},
    {.kind = CauseKind::softirq,
     .name = "softirq",
     .label = [](const CauseLabelParts& cause) { return "softirq " + std::string(cause.name); }},
    {.kind = CauseKind::wakeup,
     .name = "wakeup",
     .label = [](const CauseLabelParts&) { return std::string("wake-up of an idle processor"); }},
    {.kind = CauseKind::migration,
     .name = "migration",
     .label = [](const CauseLabelParts&) { return std::string("migration"); }},
    {.kind = CauseKind::page_fault,
     .name = "page_fault",
     .label = [](const CauseLabelParts&) { return std::string("page faults"); }},
};

// Every kind has its row, at the place of its value, so that a kind can be looked up by its value.
constexpr bool every_cause_kind_has_its_row()
{
    if (std::size(cause_kinds) != static_cast<std::size_t>(CauseKind::count)) {
        return false;
    }
    for (std::size_t i = 0; i < std::size(cause_kinds); ++i) {
        if (cause_kinds[i].kind != static_cast<CauseKind>(i)) {
            return false;
        }
    }
    return true;
}
static_assert(every_cause_kind_has_its_row(), "each CauseKind needs its row in cause_kinds, in the enum's order");

// The row of a kind.
constexpr const CauseKindRow& cause_kind_row(CauseKind kind)
{
    return cause_kinds[static_cast<std::size_t>(kind)];
}
