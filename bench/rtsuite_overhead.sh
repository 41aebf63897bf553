#!/usr/bin/env bash
# The suite runner's own overhead: `rtsuite run --repeat 1 --ops 1000` against the same eight
# command lines run directly by a shell (target: ratio at most 1.05). Needs hyperfine. The runner
# runs them as the shell does: without distributions or bindings, every program free to move.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
tools/ensure-packages.sh "${build_packages[@]}" hyperfine
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DRTSUITE_TESTS=OFF -DRTSUITE_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)" >/dev/null
bin=$PWD/build/release/bin
direct="$bin/semlock -n 1000; $bin/semnamed -n 1000; $bin/mutexlock -n 1000; $bin/yieldtime -n 1000;"
direct+=" $bin/semring -n 1000; $bin/sigpong -n 1000; $bin/listst 1000; $bin/listmt 1000"
hyperfine --warmup 1 --runs 5 --export-markdown /dev/stdout \
  -n rtsuite "$bin/rtsuite run --repeat 1 --ops 1000 --no-distribution --placement free" \
  -n shell "sh -c '$direct' >/dev/null"
