#!/usr/bin/env bash
# Install what is missing, build in Release and run the whole suite with rtsuite's defaults
# (every benchmark program five times, one table of what each operation costs). The build says
# only how far it is, on one line on standard error; its whole output goes to build/release/build.log,
# which is shown when the build fails.
set -euo pipefail
cd "$(dirname "$0")"
source tools/packages.sh
tools/ensure-packages.sh "${build_packages[@]}"

build=build/release
log=$build/build.log
mkdir -p "$build"
: >"$log"

# Keep every line of the build in the log; on a terminal, show how far it is, each step over the
# one before: make's "[ 23%]" or ninja's "[57/259]" at the start of a line.
log_progress() {
  local line
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    if [[ -t 2 && $line =~ ^\[\ *([0-9]+)%\] ]]; then
      printf '\r\033[Kbuilding: %s %%' "${BASH_REMATCH[1]}" >&2
    elif [[ -t 2 && $line =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
      printf '\r\033[Kbuilding: %s of %s' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" >&2
    fi
  done
  if [[ -t 2 ]]; then
    printf '\r\033[K' >&2
  fi
}

if [[ -t 2 ]]; then
  printf 'building: configuring' >&2
else
  echo "building $build (log: $log)" >&2
fi
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DRTSUITE_TESTS=OFF -DRTSUITE_BENCH=OFF &&
  cmake --build "$build" -j "$(nproc)"; } 2>&1 | log_progress; then
  echo "run-suite.sh: the build failed; its log ($log):" >&2
  cat "$log" >&2
  exit 1
fi
[[ ! -t 2 ]] || echo "built $build (log: $log)" >&2

"$build/bin/rtsuite" run
