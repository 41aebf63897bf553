#!/usr/bin/env bash
# The per-operation cost of the semaphore, mutex and yield benchmarks at -n 100000 (median of 5
# runs, in cycles and nanoseconds), beside an independent tool's figure for the same operation;
# each once with the threads free to move and once with all of them on processor 0. On demand,
# not part of the tests; prints a Markdown table.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
tools/ensure-packages.sh "${build_packages[@]}" "${bench_packages[@]}"
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DRTSUITE_TESTS=OFF >/dev/null
cmake --build build/bench -j "$(nproc)" >/dev/null

bin=build/bench/bin
rate=$(build/bench/bench/print_cycle_rate)
runs=5
operations=100000
samples=20000 # rt-tests hand-offs, each after the receiver's 100 µs pause
json=$(mktemp)
trap 'rm -f "$json"' EXIT

median() { sort -g | awk '{ value[NR] = $1 } END { print value[int((NR + 1) / 2)] }'; }
repeat() { for _ in $(seq "$runs"); do "$@"; done | median; }
to_ns() { awk -v cycles="$1" -v rate="$rate" 'BEGIN { printf "%.0f", cycles * 1e9 / rate }'; }

# Our figure for one run: the mean of its result lines' averages, in cycles.
ours() { "$@" | awk '/: cycles - / { sum += $NF; lines++ } END { print sum / lines }'; }
# rt-tests: the receiver's mean latency from the sender's release to its own wake-up, in ns.
rt_tests() { "$@" -l "$samples" -i 100 -d 0 -q --json="$json" >/dev/null && awk '/"avg"/ { print $2 * 1000 }' "$json"; }
# perf bench: its microseconds per operation, in ns.
perf_bench() { "$@" 2>/dev/null | awk '/usecs\/op/ { print $1 * 1000 }'; }
# perf bench sched pipe: half of its round trip, one hand-off, in ns.
perf_pipe() { perf_bench "$@" | awk '{ print $1 / 2 }'; }

row() { # <program> <operation> <comparator text> <measure> <comparator command...>
  local program=$1 operation=$2 text=$3 measure=$4
  shift 4
  local free pinned comparator_free comparator_pinned
  free=$(repeat ours "$bin/$program" -n "$operations")
  pinned=$(repeat ours taskset -c 0 "$bin/$program" -n "$operations")
  comparator_free=$(repeat "$measure" "$@")
  comparator_pinned=$(repeat "$measure" taskset -c 0 "$@")
  printf '| `%s` | %s | %.0f / %s | %.0f / %s | %s | %.0f | %.0f |\n' "$program" "$operation" \
    "$free" "$(to_ns "$free")" "$pinned" "$(to_ns "$pinned")" "$text" "$comparator_free" "$comparator_pinned"
}

echo "cycle rate: $rate per second; medians of $runs runs"
echo
echo '| Program | Operation | free: cycles / ns | on CPU 0: cycles / ns | Comparator | free: ns | on CPU 0: ns |'
echo '|---|---|---|---|---|---|---|'
row semlock "wait + post, unnamed semaphore" '`svsematest -t 1` (SysV semaphore hand-off)' rt_tests svsematest -t 1
row semnamed "wait + post, named semaphore" '`svsematest -t 1` (SysV semaphore hand-off)' rt_tests svsematest -t 1
row mutexlock "lock + unlock, mutex" '`ptsematest` (mutex hand-off)' rt_tests ptsematest
row yieldtime "sched_yield, halved" '`perf bench syscall basic` (getppid)' perf_bench perf bench syscall basic -l 10000000
row semring "one token pass, ring of 2" '`perf bench sched pipe -T` (pipe round trip ÷ 2)' perf_pipe perf bench sched pipe -T -l "$operations"
