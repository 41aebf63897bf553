#!/usr/bin/env bash
# Whether rtsuite run --explain names what delays the worst operations, and what it costs. Two known
# disturbers on the processor of one of semring's threads: bench/fifo_hog (SCHED_FIFO, 1 ms every
# 50 ms, named rtsuite-hog) and bench/interrupt_storm (20,000 timer interrupts a second). It first
# checks them with tracefs (the hog's stretches from sched_switch, the storm's interrupts per
# processor), then checks that --explain names them, reports the explained share of the worst
# operations undisturbed, and measures the cost with rtsuite ab. Root only; about 10 minutes.
# Takes /tmp/rtsuite-measure.lock for its whole length.
source "$(dirname "$0")/bench_common.sh"

figures="/usr/bin/python3 bench/trust_figures.py"
cycle_programs=(semlock semnamed mutexlock yieldtime semring sigpong)
storm_rate=${STORM_RATE:-20000}
disturber_life=120 # seconds: the most a disturber may live, whatever happens to this script
tracefs=/sys/kernel/tracing
instance=$tracefs/instances/rtsuite-$$-bench # named as rtsuite's sessions name theirs, so that a leftover is found
work=$(mktemp -d /tmp/explain-targets.XXXXXX)
disturber_pid='' mounted_tracefs=0
mounted() { mountpoint -q "$tracefs" && echo mounted || echo 'not mounted'; }
tracefs_before=$(mounted)

# Never leave a disturber running or a trace instance behind, whichever way the script ends.
clean_up() {
  [ -z "$disturber_pid" ] || kill "$disturber_pid" 2>/dev/null || true
  if [ -d "$instance" ]; then
    echo 0 >"$instance/tracing_on"
    rmdir "$instance"
  fi
  if [ "$mounted_tracefs" = 1 ]; then
    flock /run/rtsuite-tracefs.lock sh -c \
      "[ -z \"\$(ls $tracefs/instances)\" ] && umount $tracefs && : >/run/rtsuite-tracefs.lock" || true
  fi
  rm -f "$json"
  echo "files kept in $work" >&2
}
trap clean_up EXIT
trap 'exit 130' INT TERM HUP
exec 9>/tmp/rtsuite-measure.lock
flock 9

# Start a disturber in the background, its standard output in FILE; sets disturber_pid. One runs at a time.
start_disturber() {
  local output=$1
  shift
  "$@" >"$output" 2>"$output.err" 9>&- &
  disturber_pid=$!
  until [ -s "$output" ] || ! kill -0 "$disturber_pid" 2>/dev/null; do sleep 0.05; done
  kill -0 "$disturber_pid" 2>/dev/null || { cat "$output.err" >&2; exit 1; }
}
stop_disturber() {
  kill "$disturber_pid" && wait "$disturber_pid" || true
  disturber_pid=''
}
# Say why a figure is missing: the command's first line of standard error (FILE without .json, .err).
not_measured() { echo "   not measured: $(head -1 "${1%.json}.err" 2>/dev/null)"; }

# Trace the given events on every processor for SECONDS into FILE, in an instance of our own.
trace_events() {
  local seconds=$1 output=$2
  shift 2
  if ! mountpoint -q "$tracefs"; then
    flock /run/rtsuite-tracefs.lock sh -c "mount -t tracefs nodev $tracefs && echo $$ >/run/rtsuite-tracefs.lock"
    mounted_tracefs=1
  fi
  mkdir "$instance"
  echo 8192 >"$instance/buffer_size_kb"
  for event in "$@"; do echo 1 >"$instance/events/$event/enable"; done
  echo 1 >"$instance/tracing_on"
  sleep "$seconds"
  echo 0 >"$instance/tracing_on"
  cat "$instance/trace" >"$output"
  rmdir "$instance"
}

echo "== where semring's threads run: rtsuite run semring --placement spread, undisturbed"
"$bin/rtsuite" run semring --placement spread --repeat 1 --json "$work/placement.json" >/dev/null
cpus=$(/usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["programs"][0]["cpus"])' \
  "$work/placement.json")
target_cpu=${cpus%%[,-]*}
echo "   semring on cpus $cpus; the disturbers go on cpu $target_cpu"

echo "== the disturbers, checked"
start_disturber "$work/hog-check.out" build/bench/bench/fifo_hog "$target_cpu" 10
trace_events 3 "$work/hog-check.trace" sched/sched_switch
stop_disturber
echo "   $(cat "$work/hog-check.out")"
echo "   own clock: $(cat "$work/hog-check.out.err")"
$figures hog-trace "$work/hog-check.trace" "$(awk '{ print $3 }' "$work/hog-check.out")"
start_disturber "$work/storm-check.out" build/bench/bench/interrupt_storm "$target_cpu" "$storm_rate" 10
trace_events 1 "$work/storm-check.trace" irq_vectors/local_timer_entry timer/hrtimer_expire_entry
stop_disturber
echo "   $(cat "$work/storm-check.out")"
$figures storm-trace "$work/storm-check.trace" 1

echo "== the hog named: rtsuite run semring --placement spread --cpus $cpus --explain, hog on cpu $target_cpu"
start_disturber "$work/hog.out" build/bench/bench/fifo_hog "$target_cpu" "$disturber_life"
hog_pid=$disturber_pid
"$bin/rtsuite" run semring --placement spread --cpus "$cpus" --explain --json "$work/hog.json" >/dev/null \
  2>"$work/hog.err" || true
stop_disturber
$figures hog "$work/hog.json" semring "$hog_pid" || not_measured "$work/hog.json"

echo "== the storm named: the same, $storm_rate timer interrupts a second on cpu $target_cpu"
start_disturber "$work/storm.out" build/bench/bench/interrupt_storm "$target_cpu" "$storm_rate" "$disturber_life"
"$bin/rtsuite" run semring --placement spread --cpus "$cpus" --explain --json "$work/storm.json" >/dev/null \
  2>"$work/storm.err" || true
stop_disturber
$figures storm "$work/storm.json" semring || not_measured "$work/storm.json"

echo "== undisturbed: rtsuite run ${cycle_programs[*]} --explain"
"$bin/rtsuite" run "${cycle_programs[@]}" --explain --json "$work/undisturbed.json" >/dev/null \
  2>"$work/undisturbed.err" || true
for program in "${cycle_programs[@]}"; do
  $figures explained "$work/undisturbed.json" "$program" || not_measured "$work/undisturbed.json"
done

# The default event set, then the full one, which adds sched_wakeup and the signal events.
for events in default full; do
  echo "== the cost: rtsuite ab --base \"\" --new \"--explain --explain-events $events\", per program"
  for program in "${cycle_programs[@]}"; do
    output=$work/cost-$events-$program.json
    "$bin/rtsuite" ab --base "" --new "--explain --explain-events $events" "$program" --json "$output" \
      >/dev/null 2>"${output%.json}.err" || [ $? = 1 ] || true
    $figures cost "$output" || not_measured "$output"
  done
done

# This script's own checks mount tracefs where it was not, and unmount it at their exit.
echo "== left behind: tracefs $tracefs_before before, $(mounted) now (by this script: $([ "$mounted_tracefs" = 1 ] && echo yes || echo no));" \
  "rtsuite instances: $( (find "$tracefs/instances" -maxdepth 1 -name 'rtsuite-*' 2>/dev/null || true) | wc -l)"
