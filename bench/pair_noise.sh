#!/usr/bin/env bash
# How far one back-to-back pair of runs moves on this machine, for programs of the suite and for
# independent measurements of the same operations: per figure, the spread of the log ratio of each
# pair's two runs (1.4826 × its median absolute deviation) over PAIRS pairs (default 30), and the
# pairs that an interval at 98.75 % needs to lie within ±2 % when nothing changed (ab's defaults:
# z 2.5, threshold 2 %), (2.5 × spread ÷ 2 %)². Where a peer moves as much as the program, what keeps
# ab from a verdict is the machine. Runs under the caller's processors (e.g. taskset -c 10-14).
source "$(dirname "$0")/bench_common.sh"

pairs=${PAIRS:-30}
signals=1500 # about what ab sizes sigpong to here (--min-time 0.05 s)
lock_ops=1000000 # the lock programs' runs reach this cap
free_path=build/bench/bench/free_semaphore_path
minimal=build/bench/bench/minimal_pingpong
records=$(mktemp)
trap 'rm -f "$json" "$records"' EXIT

# The p50 of a program's first distribution line, in cycles.
p50_line() { grep -m1 ': distribution - ' | sed 's/.* p50 \([0-9]*\);.*/\1/'; }
# The mean of a -H histogram line's values (value:count pairs), in cycles.
histogram_mean() { grep -m1 ': histogram - ' | tr ' ' '\n' | awk -F: 'NF == 2 { sum += $1 * $2; count += $2 }
  END { print sum / count }'; }

figure() {
  case $1 in
  "sigpong p50") "$bin/sigpong" -n "$signals" -H -a | p50_line ;;
  "minimal_pingpong avg") "$minimal" -n "$signals" | average ;;
  "perf bench sched pipe") perf_pipe perf bench sched pipe -l "$signals" ;;
  "signaltest avg") signaltest -t 2 -l "$signals" -q --json="$json" >/dev/null &&
    awk '/"avg"/ { sub(",", "", $2); print $2 * 1000; exit }' "$json" ;;
  "semlock avg") "$bin/semlock" -n "$lock_ops" -a | average ;;
  "mutexlock avg") "$bin/mutexlock" -n "$lock_ops" -a | average ;;
  "free_semaphore_path avg") "$free_path" "$lock_ops" | histogram_mean ;;
  esac
}

# Cycles but for the two rt-tests and perf figures, in ns.
figures=("sigpong p50" "minimal_pingpong avg" "perf bench sched pipe" "signaltest avg"
  "semlock avg" "mutexlock avg" "free_semaphore_path avg")
for ((pair = 1; pair <= pairs; pair++)); do
  for name in "${figures[@]}"; do
    printf '%s\t%s\t%s\n' "$name" "$(figure "$name")" "$(figure "$name")" >>"$records"
  done
done

/usr/bin/python3 - "$records" <<'EOF'
import math, statistics, sys
pairs = {}
for line in open(sys.argv[1]):
    name, first, second = line.rstrip("\n").split("\t")
    pairs.setdefault(name, []).append((float(first), float(second)))
print(f"{'figure':<26} {'median':>10} {'pair spread':>12} {'pairs for ±2 %':>15}")
for name, values in pairs.items():
    logs = [math.log(b / a) for a, b in values]
    centre = statistics.median(logs)
    spread = 1.4826 * statistics.median(abs(x - centre) for x in logs)
    needed = math.ceil((2.5 * spread / 0.02) ** 2)
    median = statistics.median(v for pair in values for v in pair)
    print(f"{name:<26} {median:>10.4g} {100 * spread:>11.1f}% {needed:>15}")
EOF
