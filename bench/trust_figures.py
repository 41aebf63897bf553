#!/usr/bin/python3
"""The arithmetic of bench/compare_trust.sh and bench/explain_targets.sh, in one place.

  trust_figures.py p50 PROGRAM RUN.json
      the program's median run p50, in cycles
  trust_figures.py sizing PROGRAM CYCLES TARGET BASE.json SLOW.json [BASE.json SLOW.json ...]
      the cycles of an operation each waited cycle added (median over the pairs), and the wait for TARGET
  trust_figures.py slowdown PROGRAM BASE.json SLOW.json [BASE.json SLOW.json ...]
      the median over the pairs of SLOW's p50 ÷ BASE's p50 − 1
  trust_figures.py verdicts FILE.json
      one line per compared program: name, verdict, change, pairs (from compare's programs or ab's comparison)
  trust_figures.py drift A1.json A2.json ...
      the 95th percentile of |change| of each program's median run p50 between every two of the files
  trust_figures.py rates RECORDS.tsv
      per mode and kind: comparisons, false alarms or detections, inconclusive, Wilson 95 % intervals,
      seconds per comparison, beside the targets
  trust_figures.py search RECORDS.tsv
      per program, the smallest slowdown that ab found nine times in ten
  trust_figures.py explained RUN.json PROGRAM     the share of the worst operations' excess given a cause
  trust_figures.py hog RUN.json PROGRAM PID        the hog named, its cycles per delayed operation against 1 ms
  trust_figures.py storm RUN.json PROGRAM          the storm named as an interrupt or timer
  trust_figures.py cost AB.json                    what --explain costs the p50, from rtsuite ab
  trust_figures.py hog-trace TRACE PID             the hog's stretches on its processor from sched_switch
  trust_figures.py storm-trace TRACE SECONDS       timer interrupts per processor per second
"""
import itertools
import json
import math
import re
import statistics
import sys

TARGETS = {  # mode: (most false-alarm rate, fewest A/A comparisons, least detection rate, most seconds)
    "ab": (0.05, 100, 0.90, 60.0),
    "compare-1": (0.05, 60, None, None),
    "compare-3": (0.05, 60, None, None),
}
CHANGE_VERDICTS = ("slower", "faster")


def load(path):
    with open(path) as file:
        return json.load(file)


def program_record(run_file, name):
    for program in run_file["programs"]:
        if program["name"] == name:
            return program
    raise SystemExit(f"trust_figures: {name} is not in the run file")


def median_run_p50(run_file, name):
    """The figure the comparisons judge: the median over the counted runs of each run's p50."""
    p50s = [run["distribution"]["p50"] for run in program_record(run_file, name)["runs"]
            if not run.get("failure") and run.get("distribution")]
    if not p50s:
        raise SystemExit(f"trust_figures: {name} has no counted run with a distribution")
    return statistics.median(p50s)


def wilson(successes, trials, z=1.959964):
    if trials == 0:
        return (math.nan, math.nan)
    p = successes / trials
    centre = (p + z * z / (2 * trials)) / (1 + z * z / trials)
    half = z * math.sqrt(p * (1 - p) / trials + z * z / (4 * trials * trials)) / (1 + z * z / trials)
    return (max(0.0, centre - half), min(1.0, centre + half))


def rate_text(successes, trials):
    if trials == 0:
        return "-"
    low, high = wilson(successes, trials)
    return f"{successes}/{trials} = {100 * successes / trials:.1f} % [{100 * low:.1f}, {100 * high:.1f}]"


def percentile_95(values):
    """Nearest rank: the smallest value with at least 95 % of the values at or below it."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(0.95 * len(ordered)) - 1)]


def slowdown(program, paths):
    ratios = [median_run_p50(load(slow), program) / median_run_p50(load(base), program)
              for base, slow in zip(paths[0::2], paths[1::2])]
    print(f"{statistics.median(ratios) - 1:.4f}", " ".join(f"{r - 1:+.3f}" for r in ratios))


def sizing(program, cycles, target, paths):
    pairs = [(median_run_p50(load(base), program), median_run_p50(load(slow), program))
             for base, slow in zip(paths[0::2], paths[1::2])]
    added = statistics.median((slow - base) / float(cycles) for base, slow in pairs)
    base = statistics.median(base for base, _ in pairs)
    print(f"{added:.3f}", max(1, round(float(target) * base / max(added, 0.01))))


def verdicts(path):
    document = load(path)
    for entry in document.get("comparison", document.get("programs", [])):
        change = entry.get("change")
        print(entry["name"], entry["verdict"], "nan" if change is None else f"{change:.5f}", entry.get("pairs", "-"))


def drift(paths):
    files = [load(path) for path in paths]
    programs = [program["name"] for program in files[0]["programs"]]
    everything = []
    for name in programs:
        figures = [median_run_p50(file, name) for file in files]
        changes = [abs(new / base - 1) for base, new in itertools.permutations(figures, 2)]
        everything += changes
        print(f"  {name:10} 95th percentile of the A/A |change| between single invocations: "
              f"{100 * percentile_95(changes):.1f} % ({len(figures)} invocations, {len(changes)} ordered pairs)")
    print(f"  ALL        95th percentile of the A/A |change| between single invocations: "
          f"{100 * percentile_95(everything):.1f} %   <- compare --drift's default")


def read_records(path):
    """Lines: mode, kind (AA or AB), program, verdict, change, seconds, slowdown percent."""
    with open(path) as file:
        return [line.split("\t") for line in file.read().splitlines() if line]


def rates(path):
    records = read_records(path)
    # The search's sessions have their own summary (search).
    for mode in sorted({r[0] for r in records} & TARGETS.keys()):
        most_false, fewest_aa, least_detection, most_seconds = TARGETS[mode]
        for kind in ("AA", "AB"):
            chosen = [r for r in records if r[0] == mode and r[1] == kind]
            if not chosen:
                continue
            n = len(chosen)
            changed = sum(r[3] in CHANGE_VERDICTS for r in chosen)
            slower = sum(r[3] == "slower" for r in chosen)
            inconclusive = sum(r[3] == "inconclusive" for r in chosen)
            seconds = statistics.median(float(r[5]) for r in chosen)
            print(f"{mode} {kind}: {n} comparisons, {statistics.mean(float(r[5]) for r in chosen):.1f} s each "
                  f"(median {seconds:.1f} s)")
            if kind == "AA":
                print(f"  false alarms   {rate_text(changed, n)}   target <= {100 * most_false:.0f} % over "
                      f">= {fewest_aa} A/A comparisons")
            else:
                target = f"   target >= {100 * least_detection:.0f} % of a 5 % slowdown" if least_detection else ""
                print(f"  detected       {rate_text(slower, n)}{target}")
                print(f"  called faster  {rate_text(changed - slower, n)}")
            print(f"  inconclusive   {rate_text(inconclusive, n)}")
            if most_seconds and kind == "AB":
                print(f"  seconds per program: median {seconds:.1f}, longest {max(float(r[5]) for r in chosen):.1f}"
                      f"   target <= {most_seconds:.0f} s")
            for program in sorted({r[2] for r in chosen}):
                mine = [r for r in chosen if r[2] == program]
                hits = sum((r[3] == "slower") if kind == "AB" else (r[3] in CHANGE_VERDICTS) for r in mine)
                print(f"    {program:10} {'detected' if kind == 'AB' else 'false alarms'} {rate_text(hits, len(mine))}"
                      f", median |change| {100 * statistics.median(abs(float(r[4])) for r in mine):.1f} %")


def search(path):
    records = [r for r in read_records(path) if r[0] == "ab-search"]
    for program in sorted({r[2] for r in records}):
        found = None
        for level in sorted({float(r[6]) for r in records if r[2] == program}):
            mine = [r for r in records if r[2] == program and float(r[6]) == level]
            hits = sum(r[3] == "slower" and float(r[5]) <= 60 for r in mine)
            print(f"  {program:10} {level:.1f} % slower: found within 60 s {rate_text(hits, len(mine))}")
            if found is None and hits >= 0.9 * len(mine):
                found = level
        print(f"  {program:10} smallest slowdown found nine times in ten within a minute: "
              + (f"{found:.1f} %" if found is not None else "none of those tried"))


def explanation_of(path, program):
    run_file = load(path)
    explained = program_record(run_file, program).get("explanation")
    if not explained:
        raise SystemExit(f"trust_figures: {program} has no explanation in {path}")
    return run_file, explained


def print_causes(causes):
    for cause in causes:
        print(f"      {cause['kind']:11} {cause['name']} ({cause['number']}): {cause['operations']} operations,"
              f" share {100 * cause['share']:.1f} %")


def explained_share(path, program):
    _, explained = explanation_of(path, program)
    print(f"  {program:10} explained share {100 * (1 - explained['not_seen_share']):5.1f} %"
          f" of {explained['excess_cycles']} cycles of excess over {explained['operations_explained']} of"
          f" {len(explained['operations'])} worst operations (steal {explained['steal_percent']:.2f} %,"
          f" lost events {explained['lost_events']})   target: reported")
    print_causes(explained["causes"][:4])


def hog_named(path, program, pid):
    """Whether the hog is a preemption cause, and its cycles in each operation it delayed against its 1 ms."""
    run_file, explained = explanation_of(path, program)
    is_hog = lambda c: c["kind"] == "preemption" and c["name"] == "rtsuite-hog" and c["number"] == int(pid)
    named = any(is_hog(c) for c in explained["causes"])
    print(f"  hog (rtsuite-hog, pid {pid}) named as a preemption cause: {'yes' if named else 'NO'}   target: named")
    burst = run_file["machine"]["cycles_per_second"] * 1e-3
    delays = [c["cycles"] for operation in explained["operations"] for c in operation.get("causes", []) if is_hog(c)]
    if delays:
        ratio = statistics.median(delays) / burst
        print(f"  hog's cycles in the {len(delays)} operations it delayed: median {statistics.median(delays):.0f}"
              f" = {ratio:.3f} of its 1 ms ({burst:.0f} cycles), range {min(delays) / burst:.3f}-"
              f"{max(delays) / burst:.3f}: {'within' if abs(ratio - 1) <= 0.10 else 'NOT within'} 10 %"
              f"   target: within 10 %")
    print_causes(explained["causes"][:4])


def storm_named(path, program):
    _, explained = explanation_of(path, program)
    timers = [c for c in explained["causes"] if c["kind"] in ("interrupt", "timer_tick") and "timer" in c["name"]]
    print(f"  storm named as an interrupt/timer cause: {'yes' if timers else 'NO'}   target: named")
    print_causes(timers[:3])


def cost(path):
    for entry in load(path)["comparison"]:
        interval = entry["interval"]
        print(f"  {entry['name']:10} --explain changes the p50 by {100 * entry['change']:+.1f} %"
              f" [{100 * interval['low']:+.1f}, {100 * interval['high']:+.1f}] over {entry['pairs']} pairs,"
              f" {entry['verdict']}: {'within' if interval['high'] <= 0.05 else 'NOT within'} 5 %   target: <= 5 %")


TRACE_LINE = re.compile(r"\[(\d+)\]\s+\S+\s+(\d+\.\d+): (\w+): (.*)")


def trace_lines(path):
    """(cpu, seconds, event, fields) of each event line of a tracefs trace."""
    with open(path) as file:
        for line in file:
            found = TRACE_LINE.search(line)
            if found and not line.startswith("#"):
                cpu, stamp, event, fields = found.groups()
                yield int(cpu), float(stamp), event, dict(f.split("=", 1) for f in fields.split() if "=" in f)


def hog_trace(path, pid):
    """The hog's stretches on its processor from sched_switch: how long each lasted, how far apart they began."""
    began, lengths, cpus = [], [], set()
    for cpu, stamp, event, fields in trace_lines(path):
        if event != "sched_switch":
            continue
        if fields.get("next_pid") == pid:
            began.append(stamp)
            cpus.add(cpu)
        elif fields.get("prev_pid") == pid and began:
            lengths.append(stamp - began[-1])
    gaps = [b - a for a, b in zip(began, began[1:])]
    if not lengths:
        raise SystemExit("trust_figures: the trace shows the hog never running")
    print(f"  sched_switch: the hog ran {len(lengths)} times on cpu {sorted(cpus)}, median {1e6 * statistics.median(lengths):.1f} us"
          f" (range {1e6 * min(lengths):.1f}-{1e6 * max(lengths):.1f}), every {1e6 * statistics.median(gaps):.0f} us")


def storm_trace(path, seconds):
    """Timer interrupts and perf's hrtimer expiries per processor, per second."""
    counts = {}
    for cpu, _, event, fields in trace_lines(path):
        if event == "local_timer_entry" or (event == "hrtimer_expire_entry" and fields.get("function") == "perf_swevent_hrtimer"):
            counts.setdefault(cpu, {"local_timer_entry": 0, "hrtimer_expire_entry": 0})[event] += 1
    for cpu, count in sorted(counts.items(), key=lambda item: -item[1]["local_timer_entry"])[:4]:
        print(f"  cpu {cpu}: {count['local_timer_entry'] / float(seconds):.0f} local timer interrupts/s,"
              f" {count['hrtimer_expire_entry'] / float(seconds):.0f} perf_swevent_hrtimer expiries/s")


COMMANDS = {
    "p50": lambda args: print(median_run_p50(load(args[1]), args[0])),
    "sizing": lambda args: sizing(args[0], args[1], args[2], args[3:]),
    "slowdown": lambda args: slowdown(args[0], args[1:]),
    "verdicts": lambda args: verdicts(args[0]),
    "drift": drift,
    "rates": lambda args: rates(args[0]),
    "search": lambda args: search(args[0]),
    "explained": lambda args: explained_share(*args),
    "hog": lambda args: hog_named(*args),
    "storm": lambda args: storm_named(*args),
    "cost": lambda args: cost(args[0]),
    "hog-trace": lambda args: hog_trace(*args),
    "storm-trace": lambda args: storm_trace(*args),
}

if __name__ == "__main__":
    if len(sys.argv) < 3 or sys.argv[1] not in COMMANDS:
        raise SystemExit(__doc__)
    COMMANDS[sys.argv[1]](sys.argv[2:])
