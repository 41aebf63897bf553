// --explain: each run of a cycle-measuring program traced on its processors, its worst operations
// (-W) matched to the trace right after it, and per program the K worst over its runs summed up by
// cause. Only the explanations are kept between runs, never a run's trace text.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogue.h"
#include "one_run.h"
#include "operation_causes.h"
#include "output_parse.h"
#include "proc_stat.h"
#include "suite_report.h"
#include "trace_session.h"

// How one run was placed, as its explanation needs it.
struct RunPlacement {
    std::vector<int> cpus;          // its affinity mask, as the placement chose it
    bool bound_each_thread = false; // -a: the k-th measuring thread on cpus[k mod size]
};

// The processors of the threads (sigpong: the process) that hand over to the operation of the worst
// line of that identity, as the program's hand-off names them; every processor of the run where
// the threads were not bound.
std::vector<int> handover_cpus(const BenchmarkProgram& program, const std::string& identity,
                               const RunPlacement& placement, int pid);

// One worst operation of a run and what its trace says of it.
struct WorstCandidate {
    int run = 0;
    WorstLine line;
    Operation operation;
    OperationExplanation explanation; // its event list dropped with the trace
};

// What the trace of one run says of its worst operations.
struct RunExplanation {
    std::vector<WorstCandidate> candidates; // in the order of the worst lines
    std::uint64_t lost_events = 0;          // per processor, the larger of its overrun and its LOST counts
};

// Explain the worst lines of run (its pid and output) from its recording; an unreadable trace (or
// one of another clock) leaves every operation unexplained with the reason.
RunExplanation explain_run(const BenchmarkProgram& program, int run, const RunRecord& record,
                           const RunPlacement& placement, const TraceRecording& recording);

// The same worst operations left unexplained for reason (the trace could not be had).
RunExplanation unexplained_run(const BenchmarkProgram& program, int run, const RunRecord& record,
                               const RunPlacement& placement, const std::string& reason);

// What one program's traced runs gave, gathered run by run.
struct ProgramTraces {
    std::vector<WorstCandidate> worst;   // the longest so far, at most K, longest first
    std::map<int, std::string> policies; // preempting tasks' policies, by pid, as asked after their run
    std::uint64_t lost_events = 0;
    std::map<int, CpuTimes> traced_times; // per processor, the ticks that passed while it was traced
    std::vector<int> cpus;                // every processor traced
};

// Add a run's explanation, keeping the worst K operations (the longest first, of equal ones the earlier).
void keep_worst(ProgramTraces& traces, RunExplanation explanation, int worst);

// The explanation of a program over its runs, each operation's excess taken over the p50 of the
// program's pooled distribution (in interval cycles: doubled for sigpong, whose figures are half its intervals).
ProgramExplanation summarise_program(const BenchmarkProgram& program, const ProgramTraces& traces,
                                     const ProgramAggregate& aggregate, int worst, TraceEventSet events);

// The per-processor buffer, in KiB, for a run of ops operations: each measuring thread's hand-off
// writes about events_per_handoff events of 64 bytes on the processor it lands on, doubled for the
// interrupts and ticks beside them, at least 1 MiB, and at most an eighth of memory over the processors.
std::uint64_t trace_buffer_kb(const BenchmarkProgram& program, int ops, std::size_t events_per_handoff,
                              std::size_t cpus, std::uint64_t memory_bytes);

// The trace events of the set.
const std::vector<std::string>& explain_event_set(TraceEventSet events);

// The trace session and what it gathered, for the suite's runs.
class WorstExplainer {
public:
    // worst: K; session: open already, recording the events.
    WorstExplainer(int worst, TraceEventSet events, std::unique_ptr<TraceSession> session);

    int worst() const { return worst_; }

    // Run the program once through run_program with -W K, traced from before its start until after
    // its end, and keep its worst operations' explanations.
    RunRecord run(const BenchmarkProgram& program, const RunSetup& setup, int run_number,
                  const std::function<RunRecord(const RunSetup&)>& run_program);

    // The program's explanation over the runs traced so far; forgets them.
    ProgramExplanation finish(const BenchmarkProgram& program, const ProgramAggregate& aggregate);

private:
    int worst_;
    TraceEventSet events_;
    std::unique_ptr<TraceSession> session_;
    std::map<std::string, ProgramTraces, std::less<>> traces_; // by program
};
