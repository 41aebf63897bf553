#!/usr/bin/env bash
# sigpong against the bare signal ping-pong (bench/minimal_pingpong: no bound on a wait), in
# cycles per signal at -n 20000, with both processes on one processor (taskset -c 2) and on two
# (taskset -c 2,3). Five rounds; in each, per placement, sigpong, minimal, minimal, sigpong, so
# that a drift of the machine falls on both alike. Prints each round's means and ratio, the
# medians, and the median of the rounds' ratios sigpong ÷ minimal (target: at most 1.05 on both
# placements). On demand, not part of the tests; processors 2 and 3 should be otherwise idle.
source "$(dirname "$0")/bench_common.sh"

signals=20000
rounds=5
placements=(2 2,3)
sigpong=$bin/sigpong
minimal=build/bench/bench/minimal_pingpong

# The median of the numbers given.
median_of() { printf '%s\n' "$@" | median; }
# One run's figure: the mean of its two result lines' averages, in cycles per signal.
per_signal() { taskset -c "$1" "$2" -n "$signals" | average; }

declare -A ours bare ratios
for round in $(seq "$rounds"); do
  for placement in "${placements[@]}"; do
    first=$(per_signal "$placement" "$sigpong")
    second=$(per_signal "$placement" "$minimal")
    third=$(per_signal "$placement" "$minimal")
    fourth=$(per_signal "$placement" "$sigpong")
    read -r our bar ratio < <(awk -v a="$first" -v b="$second" -v c="$third" -v d="$fourth" \
      'BEGIN { printf "%.0f %.0f %.4f\n", (a + d) / 2, (b + c) / 2, (a + d) / (b + c) }')
    ours[$placement]+=" $our"
    bare[$placement]+=" $bar"
    ratios[$placement]+=" $ratio"
  done
done

printf '%-14s %14s %14s %9s\n' placement sigpong minimal ratio
for placement in "${placements[@]}"; do
  # shellcheck disable=SC2086 # the rounds are blank-separated numbers
  printf '%-14s %14s %14s %9s\n' "taskset -c $placement" "$(median_of ${ours[$placement]})" \
    "$(median_of ${bare[$placement]})" "$(median_of ${ratios[$placement]})"
  echo "  rounds: sigpong${ours[$placement]} | minimal${bare[$placement]} | ratio${ratios[$placement]}"
done
