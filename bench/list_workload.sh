#!/usr/bin/env bash
# Build in Release and run, side by side in five rounds, listst, listmt and the floor of listst's
# sleeps (list_delay_floor) at the default arguments and at 4000 items; print the medians and the
# ratios listst / floor and listmt / listst. Takes about four minutes; on demand, not a test.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
tools/ensure-packages.sh "${build_packages[@]}" libbenchmark-dev
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DRTSUITE_TESTS=OFF >/dev/null
cmake --build build/bench -j "$(nproc)" >/dev/null

seconds() { # <label> <program> [arguments...]: the seconds on the program's line with that label
  local label=$1
  shift
  "$@" | sed -n "s/^$label: \\(.*\\) sec\\.\$/\\1/p"
}
median() { # <values...>
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

printf '%-8s %9s %9s %9s %9s %13s %13s\n' items walks floor listst listmt listst/floor listmt/listst
for arguments in "" "4000"; do
  walks=() floors=() sequential=() threaded=()
  for round in 1 2 3 4 5; do
    # shellcheck disable=SC2086 # no arguments at all for the defaults
    floor_lines=$(build/bench/bench/list_delay_floor $arguments)
    walks+=("$(seconds "walks alone" echo "$floor_lines")")
    floors+=("$(seconds "delay floor" echo "$floor_lines")")
    # shellcheck disable=SC2086
    sequential+=("$(seconds "evaluation time" build/bench/bin/listst $arguments)")
    # shellcheck disable=SC2086
    threaded+=("$(seconds "evaluation time" build/bench/bin/listmt $arguments)")
  done
  awk -v items="${arguments:-default}" -v w="$(median "${walks[@]}")" -v f="$(median "${floors[@]}")" \
    -v s="$(median "${sequential[@]}")" -v m="$(median "${threaded[@]}")" \
    'BEGIN { printf "%-8s %9.4f %9.4f %9.4f %9.4f %13.4f %13.4f\n", items, w, f, s, m, s / f, m / s }'
  echo "  rounds: walks ${walks[*]} | floor ${floors[*]} | listst ${sequential[*]} | listmt ${threaded[*]}"
done
