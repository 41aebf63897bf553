#!/usr/bin/env bash
# What --explain costs: the cycle-measuring programs run three times each way, the ways taking turns
# (untraced, with --explain and its default event set, with --explain-events full), and per program
# the traced p50 and p99 against the untraced ones, the worst operations explained and the events
# lost; the wall time of each way; and whether anything was left in tracefs. Needs root. About five
# minutes.
source "$(dirname "$0")/bench_common.sh"
if [ "$(id -u)" != 0 ]; then
  echo "explain_targets.sh: --explain needs root" >&2
  exit 1
fi

runs=$(mktemp -d)
trap 'rm -rf "$runs" "$json"' EXIT
programs=(semlock semnamed mutexlock yieldtime semring sigpong)
declare -A options=([untraced]="" [default]="--explain" [full]="--explain --explain-events full")
mounts_before=$(grep -c ' /sys/kernel/tracing tracefs ' /proc/mounts || true)
for invocation in 1 2 3; do
  for way in untraced default full; do
    start=$(date +%s%N)
    # shellcheck disable=SC2086 # the options are words
    "$bin/rtsuite" run "${programs[@]}" --repeat 3 ${options[$way]} --json "$runs/$way-$invocation.json" \
      >/dev/null || true
    echo "$way $(( ($(date +%s%N) - start) / 1000000 ))" >>"$runs/times"
  done
done
mounts_after=$(grep -c ' /sys/kernel/tracing tracefs ' /proc/mounts || true)
# No instances directory at all where rtsuite unmounted the tracefs it had mounted.
leftovers=$( (find /sys/kernel/tracing/instances -maxdepth 1 -name 'rtsuite-*' 2>/dev/null || true) | wc -l)

/usr/bin/python3 - "$runs" <<'PYTHON'
import glob, json, statistics, sys
runs = sys.argv[1]
ways = ["untraced", "default", "full"]
reports = {way: [json.load(open(f)) for f in sorted(glob.glob(f"{runs}/{way}-*.json"))] for way in ways}

def median_of(way, name, field):
    values = [p["aggregate"]["distribution"][field] for r in reports[way] for p in r["programs"]
              if p["name"] == name and p["aggregate"]["distribution"]]
    return statistics.median(values) if values else None

def explained(way, name):
    found = [p["explanation"] for r in reports[way] for p in r["programs"] if p["name"] == name and p["explanation"]]
    done = sum(e["operations_explained"] for e in found)
    asked = sum(len(e["operations"]) for e in found)
    lost = sum(e["lost_events"] for e in found)
    return f"{done}/{asked}, {lost} lost"

def ratio(traced, untraced):
    return f"{traced:g} ({traced / untraced:.2f})" if traced is not None and untraced else "-"

print("| program | p50 untraced | p50 default (ratio) | p50 full (ratio) | p99 untraced | p99 default (ratio) "
      "| p99 full (ratio) | explained default | explained full |")
print("|---|---:|---:|---:|---:|---:|---:|---|---|")
for name in ["semlock", "semnamed", "mutexlock", "yieldtime", "semring", "sigpong"]:
    row = [name]
    for field in ["p50", "p99"]:
        untraced = median_of("untraced", name, field)
        row += [f"{untraced:g}" if untraced is not None else "-",
                ratio(median_of("default", name, field), untraced), ratio(median_of("full", name, field), untraced)]
    row += [explained("default", name), explained("full", name)]
    print("| " + " | ".join(row) + " |")

times = {way: [] for way in ways}
for line in open(f"{runs}/times"):
    way, ms = line.split()
    times[way].append(int(ms))
plain = statistics.median(times["untraced"])
print()
for way in ways:
    print(f"- {way}: median {statistics.median(times[way]) / 1000:.1f} s per invocation "
          f"({statistics.median(times[way]) / plain:.2f} of untraced)")
PYTHON
echo "- tracefs mounts before and after: $mounts_before, $mounts_after; rtsuite instances left: $leftovers"
