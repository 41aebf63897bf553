#!/usr/bin/env bash
# Whether rtsuite's figures repeat: five separate `rtsuite run --repeat 3` invocations for each
# placement (each program's own, then same, spread and free for all), and per cycle-measuring
# program the spread of the reported p50, p99 and average over the five (largest ÷ smallest).
# Targets: p50 ≤ 1.05, p99 ≤ 1.5, average ≤ 1.25. Also times each invocation. About 15 minutes.
source "$(dirname "$0")/bench_common.sh"

runs=$(mktemp -d)
trap 'rm -rf "$runs" "$json"' EXIT
programs=(semlock semnamed mutexlock yieldtime semring sigpong)
for placement in own same spread free; do
  options=()
  [ "$placement" = own ] || options=(--placement "$placement")
  for invocation in 1 2 3 4 5; do
    start=$(date +%s%N)
    "$bin/rtsuite" run "${programs[@]}" --repeat 3 "${options[@]}" \
      --json "$runs/$placement-$invocation.json" >/dev/null || true
    echo "$placement $invocation: $(( ($(date +%s%N) - start) / 1000000 )) ms" >&2
  done
done

/usr/bin/python3 - "$runs" <<'PYTHON'
import json, sys, glob
runs = sys.argv[1]
print("| placement | program | p50 spread | p99 spread | average spread | p50 per invocation |")
print("|---|---|---|---|---|---|")
machine = []
for placement in ["own", "same", "spread", "free"]:
    files = sorted(glob.glob(f"{runs}/{placement}-*.json"))
    reports = [json.load(open(f)) for f in files]
    for report in reports:
        check = report["machine"]["check"]
        machine.append(f"{placement}: steal {check['steal_percent']:.2f} %, load {check['load_average_1min_at_start']:.1f}"
                       f" -> {check['load_average_1min_at_end']:.1f}")
    for index, program in enumerate(reports[0]["programs"]):
        figures = {"p50": [], "p99": [], "avg": []}
        for report in reports:
            aggregate = report["programs"][index]["aggregate"]
            if aggregate["distribution"] is None or aggregate["cycles_per_op"] is None:
                continue
            figures["p50"].append(aggregate["distribution"]["p50"])
            figures["p99"].append(aggregate["distribution"]["p99"])
            figures["avg"].append(aggregate["cycles_per_op"]["median"])
        if not figures["p50"]:
            continue
        spread = {k: max(v) / max(min(v), 1) for k, v in figures.items()}
        label = placement if placement != "own" else f"own ({program['placement']})"
        print(f"| {label} | {program['name']} | {spread['p50']:.3f} | {spread['p99']:.3f} | {spread['avg']:.3f} | "
              + " ".join(str(v) for v in figures["p50"]) + " |")
print()
print("Per invocation: " + "; ".join(machine))
PYTHON
