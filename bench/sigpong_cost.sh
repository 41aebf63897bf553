#!/usr/bin/env bash
# sigpong against the bare signal ping-pong (bench/minimal_pingpong: no bound on a wait), in
# cycles per signal at -n 20000, with both processes on one processor (taskset -c 2) and on two
# (taskset -c 2,3). Five interleaved rounds, the order of the two programs alternating; prints
# each round, the medians and sigpong ÷ minimal (target: at most 1.05 on both placements).
# On demand, not part of the tests; processors 2 and 3 should be otherwise idle.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
tools/ensure-packages.sh "${build_packages[@]}" libbenchmark-dev
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DRTSUITE_TESTS=OFF >/dev/null
cmake --build build/bench -j "$(nproc)" --target sigpong minimal_pingpong >/dev/null

signals=20000
rounds=5
placements=(2 2,3)
sigpong=build/bench/bin/sigpong
minimal=build/bench/bench/minimal_pingpong

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# One run's figure: the mean of its two result lines' averages, in cycles per signal.
per_signal() { taskset -c "$1" "$2" -n "$signals" | awk '/: cycles - / { sum += $NF; lines++ } END { print sum / lines }'; }

declare -A ours bare
for round in $(seq "$rounds"); do
  for placement in "${placements[@]}"; do
    if ((round % 2)); then
      ours[$placement]+=" $(per_signal "$placement" "$sigpong")"
      bare[$placement]+=" $(per_signal "$placement" "$minimal")"
    else
      bare[$placement]+=" $(per_signal "$placement" "$minimal")"
      ours[$placement]+=" $(per_signal "$placement" "$sigpong")"
    fi
  done
done

printf '%-14s %14s %14s %9s\n' placement sigpong minimal ratio
for placement in "${placements[@]}"; do
  # shellcheck disable=SC2086 # the rounds are blank-separated numbers
  awk -v p="taskset -c $placement" -v s="$(median ${ours[$placement]})" -v m="$(median ${bare[$placement]})" \
    'BEGIN { printf "%-14s %14.0f %14.0f %9.3f\n", p, s, m, s / m }'
  echo "  rounds: sigpong${ours[$placement]} | minimal${bare[$placement]}"
done
