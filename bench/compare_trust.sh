#!/usr/bin/env bash
# How far rtsuite's comparisons can be trusted on this machine: their false alarms when nothing
# changed (A/A) and their detections of a known slowdown (A/B). The slower build B is the same
# programs with bench/libhandoff_slowdown.so preloaded into semring, sigpong and yieldtime, its
# cycles calibrated per program to a 5 % slower p50; both sides start them through the same wrapper
# scripts, B's adding the preload. Modes, each with its own count (FULL=1: the targets' counts):
#   compare-1  rtsuite compare A.json B.json, one invocation per side   POOL invocations of each side
#   compare-3  rtsuite compare A1 A2 A3 -- B1 B2 B3, from the same pool
#   ab         rtsuite ab --base "--bin A" --new "--bin B"              AB_SESSIONS of A/A and of A/B
# SEARCH=1 adds, per program, the smallest slowdown that ab finds nine times in ten within a minute
# (SEARCH_LEVELS: the slowdowns tried, in percent, default "1 2 3 5").
# PHASES picks the steps (default "calibrate pool compare ab"); WORK=DIR keeps the files of an earlier
# run in DIR and goes on from them, so the comparisons of a pool can be made again by a newer build.
# Defaults take about 60 minutes. Takes /tmp/rtsuite-measure.lock for its whole length.
source "$(dirname "$0")/bench_common.sh"

programs=(semring sigpong yieldtime)
# 120 invocations of each side already give compare its targets' 60 A/A comparisons (three
# programs, 20 sets of six invocations); one invocation takes about 4 s here.
pool=${POOL:-120} calibration_pairs=${CALIBRATION_PAIRS:-15}
if [ "${FULL:-0}" = 1 ]; then ab_sessions=${AB_SESSIONS:-34}; else ab_sessions=${AB_SESSIONS:-8}; fi
search_sessions=${SEARCH_SESSIONS:-10}
target_slowdown=0.05
figures="/usr/bin/python3 bench/trust_figures.py"
real_bin=$PWD/$bin
preload=$PWD/build/bench/bench/libhandoff_slowdown.so
work=${WORK:-$(mktemp -d /tmp/compare-trust.XXXXXX)}
phases=" ${PHASES:-calibrate pool compare ab} "
phase() { [[ $phases == *" $1 "* ]]; }
trap 'rm -f "$json"; echo "files kept in $work" >&2' EXIT
exec 9>/tmp/rtsuite-measure.lock
flock 9

# A --bin directory: every program of the suite, the three hand-off programs through a wrapper that
# adds, for side B, the preload with that program's cycles (slowdown_cycles[program]).
declare -A slowdown_cycles calibrated
make_side() {
  local side=$1 directory=$work/$1 program
  mkdir -p "$directory"
  for program in "$real_bin"/*; do
    ln -sf "$program" "$directory/"
  done
  for program in "${programs[@]}"; do
    rm -f "$directory/$program"
    {
      echo '#!/bin/sh'
      if [ "$side" = B ]; then
        echo "export LD_PRELOAD=$preload RTSUITE_SLOWDOWN_CYCLES=${slowdown_cycles[$program]}"
      fi
      echo "exec $real_bin/$program \"\$@\""
    } >"$directory/$program"
    chmod +x "$directory/$program"
  done
}

# rtsuite run on one side; records its seconds in $work/seconds. Status 1 (a failed run) is kept in the file.
invoke() {
  local side=$1 output=$2 start
  shift 2
  start=$(date +%s%N)
  "$bin/rtsuite" run "$@" --bin "$work/$side" --json "$output" >/dev/null 2>"$output.err" || [ $? = 1 ]
  echo "$output $(((($(date +%s%N) - start) / 1000000)))" >>"$work/seconds"
}
# The seconds per program of the invocations that made the given files (a -- among them left out).
files_seconds() {
  for file in "$@"; do [ "$file" = -- ] || echo "$file"; done |
    awk -v n=${#programs[@]} 'NR == FNR { took[$1] = $2; next } { s += took[$1] } END { printf "%.1f", s / 1000 / n }' \
      "$work/seconds" -
}
# A then B in odd rounds, B then A in even ones.
sides_in_order() { if [ $(($1 % 2)) = 1 ]; then echo A B; else echo B A; fi; }

# One line of $work/records.tsv: mode, kind, program, verdict, change, seconds, slowdown in percent.
append_record() { (IFS=$'\t'; echo "$*") >>"$work/records.tsv"; }

# rtsuite compare of the given files into OUTPUT, each verdict recorded with the seconds per program
# of the invocations it compared. Its status 1 means a program was slower, anything else a comparison
# that could not be made.
compare() {
  local mode=$1 kind=$2 output=$3 level=0 seconds
  shift 3
  "$bin/rtsuite" compare --json "$output" "$@" >/dev/null 2>"$output.err" || [ $? = 1 ] ||
    { echo "  rtsuite compare $*: $(head -1 "$output.err")" >&2; return 0; }
  [ "$kind" = AB ] && level=5
  seconds=$(files_seconds "$@")
  $figures verdicts "$output" | while read -r name verdict change pairs; do
    append_record "$mode" "$kind" "$name" "$verdict" "$change" "$seconds" "$level"
  done
}

# Calibration: paired one-run invocations, A and B in turn. First a wait of one p50 per hand-off,
# large against the noise between invocations, measures how many cycles of an operation each
# waited cycle adds; the wait is then sized to the target and its slowdown measured.
run_pairs() {
  local program=$1 round=$2 pair side
  make_side B
  for ((pair = 1; pair <= calibration_pairs; pair++)); do
    for side in $(sides_in_order "$pair"); do
      invoke "$side" "$work/cal-$program-$round-$pair-$side.json" "$program" --repeat 1
    done
    echo "$work/cal-$program-$round-$pair-A.json" "$work/cal-$program-$round-$pair-B.json"
  done
}
for program in "${programs[@]}"; do slowdown_cycles[$program]=0; done
make_side A
if phase calibrate; then
echo "== calibration: cycles per hand-off for a $target_slowdown slower p50 ($calibration_pairs pairs a step)"
echo "   $(date -u +%H:%M) load $(cut -d' ' -f1 /proc/loadavg)"
for program in "${programs[@]}"; do
  invoke A "$work/first-$program.json" "$program" --repeat 1
  slowdown_cycles[$program]=$($figures p50 "$program" "$work/first-$program.json" | cut -d. -f1)
  read -r added sized < <($figures sizing "$program" "${slowdown_cycles[$program]}" "$target_slowdown" \
    $(run_pairs "$program" 1))
  echo "   $program: a wait of ${slowdown_cycles[$program]} cycles added $added cycles per waited cycle -> $sized cycles"
  slowdown_cycles[$program]=$sized
  read -r measured each < <($figures slowdown "$program" $(run_pairs "$program" 2))
  calibrated[$program]=$measured
  echo "   $program: $sized cycles per hand-off -> p50 changed by $measured (median; pairs: $each)"
  echo "$program $sized $measured" >>"$work/calibration"
done
fi
while read -r program cycles measured; do
  slowdown_cycles[$program]=$cycles calibrated[$program]=$measured
done <"$work/calibration"
make_side B
echo "   calibrated: $(for p in "${programs[@]}"; do printf '%s %s cycles (%s); ' "$p" "${slowdown_cycles[$p]}" "${calibrated[$p]}"; done)"

if phase pool; then
echo "== pool: $pool invocations of each side, alternating, of rtsuite run ${programs[*]} --repeat 5"
echo "   $(date -u +%H:%M) load $(cut -d' ' -f1 /proc/loadavg)"
for ((i = 1; i <= pool; i++)); do
  for side in $(sides_in_order "$i"); do
    invoke "$side" "$work/pool-$side-$i.json" "${programs[@]}" --repeat 5
  done
done
fi

if phase compare; then
# A newer build's comparisons replace those of an earlier one.
[ -f "$work/records.tsv" ] && sed -i '/^compare-/d' "$work/records.tsv"
echo "== compare with one file per side"
for ((i = 1; i <= pool; i++)); do
  if [ $((i % 2)) = 0 ]; then
    compare compare-1 AA "$work/c1-AA-$i.json" "$work/pool-A-$((i - 1)).json" "$work/pool-A-$i.json"
  fi
  compare compare-1 AB "$work/c1-AB-$i.json" "$work/pool-A-$i.json" "$work/pool-B-$i.json"
done
echo "   ****************************************************************************************"
[ "$pool" -ge 2 ] && $figures drift "$work"/pool-A-*.json
echo "   ****************************************************************************************"

echo "== compare with three files per side"
# compare-3 of the pool's invocations FIRST-2 to FIRST of one side against SECOND-2 to SECOND of
# another (KIND SIDE FIRST OTHER SECOND).
compare_three() {
  local kind=$1 side=$2 first=$3 other=$4 second=$5
  compare compare-3 "$kind" "$work/c3-$kind-$second.json" \
    "$work/pool-$side-$((first - 2)).json" "$work/pool-$side-$((first - 1)).json" "$work/pool-$side-$first.json" -- \
    "$work/pool-$other-$((second - 2)).json" "$work/pool-$other-$((second - 1)).json" "$work/pool-$other-$second.json"
}
for ((i = 6; i <= pool; i += 6)); do compare_three AA A $((i - 3)) A "$i"; done
for ((i = 3; i <= pool; i += 3)); do compare_three AB A "$i" B "$i"; done
fi

# One ab session: mode, kind, the slowdown in percent, the new side's directory, its JSON, then the
# programs and options.
ab_session() {
  local mode=$1 kind=$2 level=$3 new=$4 output=$5 start
  shift 5
  start=$(date +%s%N)
  if "$bin/rtsuite" ab --base "--bin $work/A" --new "--bin $new" "$@" --json "$output" >/dev/null \
    2>"$output.err" || [ $? = 1 ]; then
    # Each program's seconds: the session's, shared in proportion to its pairs.
    local elapsed=$((($(date +%s%N) - start) / 1000000)) lines total
    lines=$($figures verdicts "$output")
    [ -n "$lines" ] || return 0
    total=$(awk '{ s += $4 } END { print s }' <<<"$lines")
    while read -r name verdict change pairs; do
      append_record "$mode" "$kind" "$name" "$verdict" "$change" \
        "$(awk -v e="$elapsed" -v p="$pairs" -v t="$total" 'BEGIN { printf "%.1f", e / 1000 * p / t }')" "$level"
    done <<<"$lines"
  else
    echo "  rtsuite ab: $(head -1 "$output.err")" >&2
  fi
}

if phase ab; then
echo "== ab: $ab_sessions A/A and $ab_sessions A/B sessions, alternating"
echo "   $(date -u +%H:%M) load $(cut -d' ' -f1 /proc/loadavg)"
for ((i = 1; i <= ab_sessions; i++)); do
  ab_session ab AA 0 "$work/A" "$work/ab-AA-$i.json" "${programs[@]}"
  ab_session ab AB 5 "$work/B" "$work/ab-AB-$i.json" "${programs[@]}"
done
fi

if [ "${SEARCH:-0}" = 1 ]; then
  echo "== ab: the smallest slowdown found nine times in ten within a minute ($search_sessions sessions a step)"
  declare -A five_percent
  for program in "${programs[@]}"; do five_percent[$program]=${slowdown_cycles[$program]}; done
  for level in ${SEARCH_LEVELS:-1 2 3 5}; do
    for program in "${programs[@]}"; do
      slowdown_cycles[$program]=$((five_percent[$program] * level / 5))
    done
    make_side B
    for ((i = 1; i <= search_sessions; i++)); do
      for program in "${programs[@]}"; do
        ab_session ab-search AB "$level" "$work/B" "$work/search-$level-$program-$i.json" "$program" --budget 60
      done
    done
  done
  $figures search "$work/records.tsv"
fi

echo "== rates (Wilson 95 % intervals in brackets); $(date -u +%H:%M) load $(cut -d' ' -f1 /proc/loadavg)"
$figures rates "$work/records.tsv"
