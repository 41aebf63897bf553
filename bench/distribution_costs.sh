#!/usr/bin/env bash
# What -H records and what it costs, on processor 2 alone and on processors 2 and 3, in five
# interleaved rounds (medians; every round's figure after them):
# - semlock -H on one processor: the p50 of its take-and-release against the free path measured
#   alone (bench/free_semaphore_path: sem_wait and sem_post of a free semaphore between two counter
#   readings, no contender), on the same processor (the median of the rounds' ratios), and for a
#   counter that advances in steps (24.5 cycles on the KVM guest measured) the share of intervals
#   read below 32 cycles, one step, also of the free path with a companion thread that only yields,
#   so that a thread switch separates two intervals as it does in semlock on one processor;
# - semring -t 2 -H: the p50 of one hand-off against `perf bench sched pipe -T` ÷ 2 and against
#   ptsematest's mean latency, on the same processors;
# - the added counter reading of semring and yieldtime: their average with -H against without
#   (the two runs side by side, in alternating order; the median of the rounds' ratios);
# - with BASE=<git revision>, what recording costs here against that revision's programs, both
#   with -H, side by side in alternating order: the average (new ÷ base, the rounds' median), the
#   time from the last result line to the end of the output (the joins, the sort, the histograms
#   and their lines) and the length of a histogram line.
# On demand, not a test; run it under `flock /tmp/rtsuite-measure.lock` on a quiet machine.
source "$(dirname "$0")/bench_common.sh"
base_bin=build/bench-base/bin
if [ -n "${BASE:-}" ]; then
  # The base's sources, taken out again only for another revision, so that its build is kept.
  base_revision=$(git rev-parse --verify "$BASE^{commit}")
  if [ "$(cat build/bench-base/source/.revision 2>/dev/null)" != "$base_revision" ]; then
    rm -rf build/bench-base/source
    mkdir -p build/bench-base/source
    git archive "$base_revision" | tar -x -C build/bench-base/source
    echo "$base_revision" >build/bench-base/source/.revision
  fi
  cmake -S build/bench-base/source -B build/bench-base -DCMAKE_BUILD_TYPE=Release -DRTSUITE_TESTS=OFF \
    -DRTSUITE_BENCH=OFF >/dev/null
  cmake --build build/bench-base -j "$(nproc)" --target semlock mutexlock yieldtime semring sigpong >/dev/null
fi
rounds=5
one=2   # the processor of the one-processor runs
two=2,3 # the processors of the two-processor runs

# The larger p50 of a run's distribution lines, in cycles.
p50() { awk -F'; ' '/\t: distribution - / { split($3, f, " "); if (f[2] > m) m = f[2] } END { print m }'; }
# The share of a run's recorded values below 32 cycles, over all its histogram lines.
share_below_32() {
  awk '/\t: histogram - / { sub(/.*\t: histogram - /, ""); n = split($0, b, " ")
         for (i = 1; i <= n; i++) { split(b[i], f, ":"); all += f[2]; if (f[1] < 32) low += f[2] } }
       END { printf "%.3f", low / all }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

declare -A figure # figure[name] holds one value per round
add() { figure[$1]="${figure[$1]:-} $2"; }

# <round> <name> <cpus> <program> [options...]: the program with -H and without, in an order that
# alternates from round to round; adds the p50 with -H and the ratio of the two averages.
with_and_without() {
  local round=$1 name=$2 cpus=$3
  shift 3
  local recorded plain
  if ((round % 2 == 1)); then
    recorded=$(taskset -c "$cpus" "$@" -H)
    plain=$(taskset -c "$cpus" "$@")
  else
    plain=$(taskset -c "$cpus" "$@")
    recorded=$(taskset -c "$cpus" "$@" -H)
  fi
  add "$name p50 $cpus" "$(p50 <<<"$recorded")"
  add "$name -H ÷ without $cpus" "$(ratio "$(average <<<"$recorded")" "$(average <<<"$plain")")"
}

# <command...>: its output, then "after the run: MS": the milliseconds from the read that brought
# its last result line to the end of its output. Read in blocks, so that a long line costs no more
# to read than a short one.
after_the_run() {
  "$@" | /usr/bin/python3 -c '
import os, sys, time
output, last = b"", None
while block := os.read(0, 1 << 16):
    output += block
    if b"\t: cycles - " in block:
        last = time.monotonic()
end = time.monotonic()
sys.stdout.write(output.decode())
print(f"after the run: {(end - last) * 1000:.2f}")'
}
# The mean length of a run's histogram lines in bytes.
histogram_bytes() { awk '/\t: histogram - / { sum += length($0); lines++ } END { printf "%.0f", sum / lines }'; }

# <round> <name> <cpus> <program> [options...]: the base's program and this one, both with -H, in
# an order that alternates from round to round; adds the ratio of the averages, each side's time
# after the run and its histogram line's length.
base_and_new() {
  local round=$1 name=$2 cpus=$3 program=$4
  shift 4
  local base new
  if ((round % 2 == 1)); then
    base=$(after_the_run taskset -c "$cpus" "$base_bin/$program" "$@" -H)
    new=$(after_the_run taskset -c "$cpus" "$bin/$program" "$@" -H)
  else
    new=$(after_the_run taskset -c "$cpus" "$bin/$program" "$@" -H)
    base=$(after_the_run taskset -c "$cpus" "$base_bin/$program" "$@" -H)
  fi
  add "$name new ÷ base" "$(ratio "$(average <<<"$new")" "$(average <<<"$base")")"
  add "$name after base" "$(awk '/^after the run: / { print $4 }' <<<"$base")"
  add "$name after new" "$(awk '/^after the run: / { print $4 }' <<<"$new")"
  add "$name bytes base" "$(histogram_bytes <<<"$base")"
  add "$name bytes new" "$(histogram_bytes <<<"$new")"
}
base_programs=("semlock $two semlock" "mutexlock $two mutexlock" "yieldtime $one yieldtime"
  "semring $two semring -t 2" "sigpong $two sigpong")

for round in $(seq "$rounds"); do
  if [ -n "${BASE:-}" ]; then
    for entry in "${base_programs[@]}"; do
      read -r name cpus program options <<<"$entry"
      # shellcheck disable=SC2086 # the options are words
      base_and_new "$round" "$name" "$cpus" "$program" $options -n "$operations"
    done
  fi
  recorded=$(taskset -c "$one" "$bin/semlock" -H -n "$operations")
  semlock_p50=$(p50 <<<"$recorded")
  add semlock "$semlock_p50"
  add "semlock below 32" "$(share_below_32 <<<"$recorded")"
  recorded=$(taskset -c "$one" build/bench/bench/free_semaphore_path "$operations")
  add free "$(p50 <<<"$recorded")"
  add "free below 32" "$(share_below_32 <<<"$recorded")"
  add "semlock ÷ free" "$(ratio "$semlock_p50" "$(p50 <<<"$recorded")")"
  recorded=$(taskset -c "$one" build/bench/bench/free_semaphore_path "$operations" 1)
  add "free with companion below 32" "$(share_below_32 <<<"$recorded")"
  for cpus in "$one" "$two"; do
    with_and_without "$round" semring "$cpus" "$bin/semring" -t 2 -n "$operations"
    add "pipe $cpus" "$(perf_pipe taskset -c "$cpus" perf bench sched pipe -T -l "$operations")"
    add "ptsematest $cpus" "$(rt_tests taskset -c "$cpus" ptsematest)"
    with_and_without "$round" yieldtime "$cpus" "$bin/yieldtime" -n "$operations"
  done
done

m() { # shellcheck disable=SC2086 # one word per round
  printf '%s\n' ${figure[$1]} | median
}

echo "cycle rate: $rate per second; -n $operations; medians of $rounds interleaved rounds"
echo
echo "semlock -H p50 on CPU $one: $(m semlock) cycles; free path alone: $(m free) cycles;" \
  "ratio $(m "semlock ÷ free")"
echo "intervals below 32 cycles: semlock -H $(m "semlock below 32"), free path $(m "free below 32")," \
  "free path with a yielding companion $(m "free with companion below 32")"
echo
echo '| CPUs | semring -H p50: cycles / ns | pipe ÷ 2: ns | ptsematest mean: ns | semring avg -H ÷ without | yieldtime -H p50: cycles | yieldtime avg -H ÷ without |'
echo '|---|---|---|---|---|---|---|'
for cpus in "$one" "$two"; do
  printf '| %s | %s / %s | %.0f | %.0f | %s | %s | %s |\n' "$cpus" \
    "$(m "semring p50 $cpus")" "$(to_ns "$(m "semring p50 $cpus")")" "$(m "pipe $cpus")" "$(m "ptsematest $cpus")" \
    "$(m "semring -H ÷ without $cpus")" "$(m "yieldtime p50 $cpus")" "$(m "yieldtime -H ÷ without $cpus")"
done
if [ -n "${BASE:-}" ]; then
  echo
  echo "against $BASE (${base_revision:0:7}), both with -H:"
  echo '| program | CPUs | average, new ÷ base | after the run, base / new: ms | histogram line, base / new: bytes |'
  echo '|---|---|---|---|---|'
  for entry in "${base_programs[@]}"; do
    read -r name cpus program _ <<<"$entry"
    echo "| $name | $cpus | $(m "$name new ÷ base") | $(m "$name after base") / $(m "$name after new") |" \
      "$(m "$name bytes base") / $(m "$name bytes new") |"
  done
fi
echo
for name in "${!figure[@]}"; do
  echo "rounds, $name:${figure[$name]}"
done | sort
