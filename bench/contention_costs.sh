#!/usr/bin/env bash
# The per-operation cost of the semaphore, mutex and yield benchmarks at -n 100000 (median of 5
# runs, in cycles and nanoseconds), beside an independent tool's figure for the same operation;
# each once with the threads free to move and once with all of them on processor 0. On demand,
# not part of the tests; prints a Markdown table.
source "$(dirname "$0")/bench_common.sh"
runs=5

repeat() { for _ in $(seq "$runs"); do "$@"; done | median; }
# Our figure for one run: the mean of its result lines' averages, in cycles.
ours() { "$@" | average; }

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
