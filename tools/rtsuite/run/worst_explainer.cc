/*
 * Traces each run of a cycle-measuring program and sums up, per program, what delayed its longest
 * operations. The path starts in WorstExplainer::run, which brackets the program with the trace
 * session and two readings of the processor times, then turns the worst lines of the output into
 * candidates. explain_run matches those to the trace, while unexplained_run gives them a reason
 * instead when there is no usable trace. keep_worst folds each run into the program's entry in
 * traces_, the only state held between runs besides the session. finish takes that entry out and
 * has summarise_program total the causes against the median.
 */
#include "worst_explainer.h"

#include <algorithm>
#include <utility>

#include "cause_summary.h"
#include "fifo_priority.h"
#include "memory_fit.h"
#include "text_file.h"
#include "trace_activity.h"
#include "trace_text.h"

namespace {

// Where the kernel's files lie for the processors' times.
constexpr const char* system_root = "/";

// The bytes one event takes in the buffer, its header included, about: sched_switch's 64 rounded up.
constexpr std::uint64_t event_bytes = 64;

// The events one hand-off writes with the event set: its waking, the two switches and the IPI that
// wakes an idle processor; the full set adds sched_wakeup and, in sigpong, the two signal events.
std::size_t events_per_handoff(TraceEventSet events)
{
    return events == TraceEventSet::full ? 7 : 4;
}

// Turns one worst line into the interval that is looked up in the trace. The program must have a
// hand_off, which is dereferenced unchecked here.
Operation operation_of(const BenchmarkProgram& program, const WorstLine& line, const RunRecord& record,
                       const RunPlacement& placement)
{
    const HandOff& hand_off = *program.hand_off;
    // A run without a recorded pid goes on with -1, so its worst lines still become candidates.
    const int pid = record.pid.value_or(-1);
    const MeasuringThread thread = hand_off.thread_of(line.identity, pid);
    Operation operation;
    operation.start = line.operation.start;
    // The printed figure can be a fraction of the interval it was measured over. With
    // interval_per_figure 2, a figure of 3000 that starts at 10000 ends at 16000, not 13000.
    operation.end = line.operation.start + line.operation.cycles * hand_off.interval_per_figure;
    operation.cpu = static_cast<int>(line.operation.processor);
    operation.thread = thread.task;
    operation.processes = thread.processes.empty() ? std::vector<int>{pid} : thread.processes;
    operation.handover_cpus = handover_cpus(program, line.identity, placement, pid);
    return operation;
}

std::vector<WorstCandidate> candidates_of(const BenchmarkProgram& program, int run, const RunRecord& record,
                                          const RunPlacement& placement)
{
    // Whether the output holds a trace of its own is read from the command that was run, not from
    // the settings, so the parser follows what the program was in fact given.
    const bool traced = std::find(record.command.begin(), record.command.end(), "-v") != record.command.end();
    std::vector<WorstCandidate> candidates;
    for (const WorstLine& line : parse_output(record.out, traced).worst_operations) {
        candidates.push_back({run, line, operation_of(program, line, record, placement), {}});
    }
    return candidates;
}

// A cause as the run file holds it, its cycles and occurrences 0.
ExplainedCause explained_cause(const Cause& cause, const std::map<int, std::string>& policies)
{
    ExplainedCause explained{cause.kind, cause.name, cause.number, cause.priority, std::nullopt, 0, 0};
    // Only a preemption's number is looked up as a pid. Another kind of cause whose number happens
    // to equal a known pid must not pick up that task's policy.
    if (const auto policy = policies.find(cause.number);
        cause.kind == CauseKind::preemption && policy != policies.end()) {
        explained.policy = policy->second;
    }
    return explained;
}

// The policy of a task that preempted an operation, where the pid still names a task of that comm.
std::optional<std::string> policy_of_task(int pid, const std::string& comm)
{
    std::string current;
    try {
        // The task may have ended since the trace, and then the file cannot be read and the policy
        // stays unknown.
        current = read_text_file("/proc/" + std::to_string(pid) + "/comm");
    } catch (const StepFailure&) {
        return std::nullopt;
    }
    // The kernel ends comm with a newline, which would make the comparison with the traced name
    // below fail.
    if (!current.empty() && current.back() == '\n') {
        current.pop_back();
    }
    // A pid can be reused between the trace and this question. A differing name shows that, and
    // then no policy is better than a stranger's.
    const auto scheduling = current == comm ? read_scheduling(pid) : std::nullopt;
    return scheduling ? std::optional(scheduling->policy) : std::nullopt;
}

} // namespace

std::vector<int> handover_cpus(const BenchmarkProgram& program, const std::string& identity,
                               const RunPlacement& placement, int pid)
{
    const std::vector<int>& cpus = placement.cpus;
    // Without bound threads the hand-off could have come from any processor of the run, so the
    // whole mask is returned, in its own order. The empty case also keeps the modulo below from
    // dividing by zero.
    if (!placement.bound_each_thread || cpus.empty()) {
        return cpus;
    }
    // With -a the k-th measuring thread is on cpus[k mod size].
    const HandOff& hand_off = *program.hand_off;
    std::vector<int> handing_over;
    for (const int k : hand_off.handing_over(hand_off.thread_of(identity, pid).place, program.measuring_threads)) {
        // With cpus {2, 5, 7}, thread 4 gives 4 mod 3 = 1 and so processor 5. k must not be
        // negative, as the cast would wrap it.
        handing_over.push_back(cpus[static_cast<size_t>(k) % cpus.size()]);
    }
    // More threads than processors can name one processor twice, as threads 1 and 4 do with three
    // processors. The sort comes first because unique drops only adjacent duplicates.
    std::sort(handing_over.begin(), handing_over.end());
    handing_over.erase(std::unique(handing_over.begin(), handing_over.end()), handing_over.end());
    return handing_over;
}

RunExplanation explain_run(const BenchmarkProgram& program, int run, const RunRecord& record,
                           const RunPlacement& placement, const TraceRecording& recording)
{
    const TraceText trace = parse_trace_text(recording.text);
    // The operations' starts and ends are counter values, so events stamped by another clock
    // cannot be placed inside them.
    if (trace.clock_mismatch) {
        return unexplained_run(program, run, record, placement, "the trace's clock is not the programs' counter");
    }
    RunExplanation explanation{candidates_of(program, run, record, placement), 0};
    std::vector<Operation> operations;
    for (const WorstCandidate& candidate : explanation.candidates) {
        operations.push_back(candidate.operation);
    }
    // The operations go in and come back in the candidates' order, and the index alone ties an
    // explanation to its candidate below.
    const std::vector<OperationExplanation> explained =
        explain_operations(trace, trace_activity(trace), coverage_of(recording), operations);
    for (size_t i = 0; i < explained.size(); ++i) {
        explanation.candidates[i].explanation = explained[i];
        // The candidates outlive this run's trace in traces_, so the event lists are emptied here
        // and only the causes and cycle sums stay.
        explanation.candidates[i].explanation.events.clear();
    }
    std::map<int, std::uint64_t> lost = recording.overruns;
    std::map<int, std::uint64_t> marked;
    for (const LostEvents& gap : trace.lost) {
        // A gap marked without a count still adds 1, so that the loss shows in the total.
        marked[gap.cpu] += gap.count.value_or(1);
    }
    for (const auto& [cpu, count] : marked) {
        // Overruns and marks can report the same loss, so the larger is taken, not the sum. A
        // processor with overrun 40 and marks of 10 and 1 counts 40; one with marks of 7 and no
        // overrun entry starts at 0 and counts 7.
        lost[cpu] = std::max(lost[cpu], count);
    }
    for (const auto& [cpu, count] : lost) {
        explanation.lost_events += count;
    }
    return explanation;
}

RunExplanation unexplained_run(const BenchmarkProgram& program, int run, const RunRecord& record,
                               const RunPlacement& placement, const std::string& reason)
{
    // No loss is counted here, and the candidates' causes stay empty, so the later loops over
    // causes pass them by.
    RunExplanation explanation{candidates_of(program, run, record, placement), 0};
    for (WorstCandidate& candidate : explanation.candidates) {
        candidate.explanation.unexplained = reason;
    }
    return explanation;
}

void keep_worst(ProgramTraces& traces, RunExplanation explanation, int worst)
{
    traces.lost_events += explanation.lost_events;
    traces.worst.insert(traces.worst.end(), std::make_move_iterator(explanation.candidates.begin()),
                        std::make_move_iterator(explanation.candidates.end()));
    // The new candidates stand behind those already held, and the stable sort keeps them there on
    // equal cycles. With worst 3, holding 900, 700, 500 and adding 800, 700 leaves 900, 800 and
    // the earlier 700. Sorting by the printed figure is enough, as one program has one
    // interval_per_figure.
    std::stable_sort(traces.worst.begin(), traces.worst.end(), [](const WorstCandidate& a, const WorstCandidate& b) {
        return a.line.operation.cycles > b.line.operation.cycles;
    });
    // worst must not be negative: the cast would make it huge and nothing would be cut.
    if (traces.worst.size() > static_cast<size_t>(worst)) {
        traces.worst.resize(static_cast<size_t>(worst));
    }
}

ProgramExplanation summarise_program(const BenchmarkProgram& program, const ProgramTraces& traces,
                                     const ProgramAggregate& aggregate, int worst, TraceEventSet events)
{
    // The median is brought to interval cycles, the unit of the operations' lengths. Without a
    // distribution it is 0, and the whole length of an operation then counts as excess.
    const std::uint64_t p50 =
        aggregate.distribution ? aggregate.distribution->p50 * program.hand_off->interval_per_figure : 0;
    std::vector<Operation> operations;
    std::vector<OperationExplanation> explanations;
    for (const WorstCandidate& candidate : traces.worst) {
        operations.push_back(candidate.operation);
        explanations.push_back(candidate.explanation);
    }
    const CauseSummary summary = summarise_causes(operations, explanations, p50);
    ProgramExplanation result;
    result.worst_asked = worst;
    result.events = events;
    result.lost_events = traces.lost_events;
    // cpu_shares compares two readings, but traced_times already holds differences. An all-zero
    // first reading for the same processors makes it work on the sums as they are.
    std::map<int, CpuTimes> none;
    for (const auto& [cpu, times] : traces.traced_times) {
        none[cpu] = {};
    }
    result.steal_percent = cpu_shares(none, traces.traced_times, traces.cpus).steal_percent;
    for (const WorstCandidate& candidate : traces.worst) {
        const OperationExplanation& explanation = candidate.explanation;
        const std::uint64_t length = candidate.operation.end - candidate.operation.start;
        // The cycles are the printed figure, while the excess is in interval cycles. With a median
        // of 3000, a length of 10000 has an excess of 7000, and a length of 2000 has 0, where the
        // unsigned subtraction would wrap.
        ExplainedOperation operation{candidate.run,
                                     candidate.line.identity,
                                     candidate.line.operation.cycles,
                                     candidate.line.operation.start,
                                     static_cast<int>(candidate.line.operation.processor),
                                     length > p50 ? length - p50 : 0,
                                     explanation.unexplained,
                                     {},
                                     explanation.own_cycles,
                                     explanation.unseen_cycles};
        for (const CauseShare& share : explanation.causes) {
            ExplainedCause cause = explained_cause(share.cause, traces.policies);
            cause.cycles = share.cycles;
            cause.occurrences = share.occurrences;
            operation.causes.push_back(std::move(cause));
        }
        result.operations.push_back(std::move(operation));
    }
    for (const CauseTotal& total : summary.causes) {
        // Used only for the cause's names and policy; its zero cycles and occurrences are left
        // aside, and the totals come from the summary.
        const ExplainedCause named = explained_cause(total.cause, traces.policies);
        result.causes.push_back({named.kind, named.name, named.number, named.priority, named.policy, total.operations,
                                 total.excess_cycles, total.share});
    }
    result.operations_explained = summary.explained;
    result.excess_cycles = summary.excess_cycles;
    result.not_seen_cycles = summary.not_seen_cycles;
    result.not_seen_share = summary.not_seen_share;
    return result;
}

std::uint64_t trace_buffer_kb(const BenchmarkProgram& program, int ops, std::size_t events_per_handoff,
                              std::size_t cpus, std::uint64_t memory_bytes)
{
    constexpr std::uint64_t least_kb = 1024;
    // At least 1, since both the estimate and the memory limit divide by it.
    const std::uint64_t processors = std::max<std::size_t>(cpus, 1);
    // The widening to 64 bits comes before the products, which could overflow an int. 100000
    // operations of 2 threads with 7 events each on 4 processors give 44800000 bytes, so 43750
    // KiB. A negative ops counts as 0 and ends at the minimum.
    const std::uint64_t bytes = static_cast<std::uint64_t>(std::max(ops, 0)) *
                                static_cast<std::uint64_t>(program.measuring_threads) * events_per_handoff *
                                event_bytes * 2 / processors;
    std::uint64_t kb = std::max(least_kb, bytes / 1024);
    if (memory_bytes > 0) {
        // With 1 GiB of memory and 4 processors the limit is 32768 KiB, which would cut the 43750
        // above. The inner max keeps a small memory from pushing the buffer under the minimum; a
        // memory of 0 sets no limit.
        kb = std::min(kb, std::max(least_kb, memory_bytes / 8 / processors / 1024));
    }
    return kb;
}

const std::vector<std::string>& explain_event_set(TraceEventSet events)
{
    return events == TraceEventSet::full ? full_trace_events() : default_trace_events();
}

WorstExplainer::WorstExplainer(int worst, TraceEventSet events, std::unique_ptr<TraceSession> session)
    : worst_(worst), events_(events), session_(std::move(session))
{
}

RunRecord WorstExplainer::run(const BenchmarkProgram& program, const RunSetup& setup, int run_number,
                              const std::function<RunRecord(const RunSetup&)>& run_program)
{
    RunSetup traced = setup;
    traced.worst = worst_;
    const RunPlacement placement{setup.cpus, setup.bind_each_thread};
    // The entry is made at a program's first run, and the reference stays good because map
    // insertions do not move entries.
    ProgramTraces& traces = traces_[std::string(program.name)];
    const std::uint64_t buffer_kb =
        trace_buffer_kb(program, setup.ops, events_per_handoff(events_), setup.cpus.size(), physical_memory_bytes());
    std::optional<std::string> trace_failure;
    // Read before the session starts, and again after it stops, so the ticks span the whole of the
    // traced time.
    const std::map<int, CpuTimes> before = read_cpu_times(system_root);
    try {
        session_->start(setup.cpus, buffer_kb,
                        "rtsuite " + std::string(program.name) + " run " + std::to_string(run_number));
    } catch (const TraceError& error) {
        // A trace that cannot start does not keep the program from running. Its figures still
        // count, and its worst operations carry this text as their reason.
        trace_failure = std::string("trace: ") + error.what();
    }
    RunRecord record = run_program(traced);
    TraceRecording recording;
    // Only a session that started is stopped, which also keeps the first failure's text as the
    // reason.
    if (!trace_failure) {
        try {
            recording = session_->stop();
        } catch (const TraceError& error) {
            // A stop signal removes the instance under the run; the loop stops right after.
            trace_failure = std::string("trace: ") + error.what();
        }
    }
    const std::map<int, CpuTimes> after = read_cpu_times(system_root);
    for (const int cpu : setup.cpus) {
        const auto was = before.find(cpu);
        const auto is = after.find(cpu);
        // A processor missing from either reading adds no ticks but is still listed below. The
        // differences add up over runs: 12 ticks of steal in one and 5 in the next make 17.
        if (was != before.end() && is != after.end()) {
            CpuTimes& sum = traces.traced_times[cpu];
            sum.user += is->second.user - was->second.user;
            sum.nice += is->second.nice - was->second.nice;
            sum.system += is->second.system - was->second.system;
            sum.idle += is->second.idle - was->second.idle;
            sum.iowait += is->second.iowait - was->second.iowait;
            sum.irq += is->second.irq - was->second.irq;
            sum.softirq += is->second.softirq - was->second.softirq;
            sum.steal += is->second.steal - was->second.steal;
        }
        if (std::find(traces.cpus.begin(), traces.cpus.end(), cpu) == traces.cpus.end()) {
            traces.cpus.push_back(cpu);
        }
    }
    if (!record.failure.empty()) {
        return record; // a run that does not count has no worst operations to explain
    }
    RunExplanation explanation = trace_failure ? unexplained_run(program, run_number, record, placement, *trace_failure)
                                               : explain_run(program, run_number, record, placement, recording);
    // The policies are asked for now, while the preempting tasks are likely still alive, and
    // before the explanation is moved away. Pid 0 is left out, as /proc has no entry for it. A
    // failed lookup leaves a policy found after an earlier run in place.
    for (const WorstCandidate& candidate : explanation.candidates) {
        for (const CauseShare& share : candidate.explanation.causes) {
            if (share.cause.kind == CauseKind::preemption && share.cause.number > 0) {
                if (const auto policy = policy_of_task(share.cause.number, share.cause.name)) {
                    traces.policies[share.cause.number] = *policy;
                }
            }
        }
    }
    keep_worst(traces, std::move(explanation), worst_);
    return record;
}

ProgramExplanation WorstExplainer::finish(const BenchmarkProgram& program, const ProgramAggregate& aggregate)
{
    const auto found = traces_.find(program.name);
    // Copied before the entry is erased, since a reference into the map would dangle. A program
    // with no traced run gets an empty summary, and one that is run again later starts afresh.
    const ProgramTraces traces = found == traces_.end() ? ProgramTraces{} : found->second;
    if (found != traces_.end()) {
        traces_.erase(found);
    }
    return summarise_program(program, traces, aggregate, worst_, events_);
}
