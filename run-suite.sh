#!/usr/bin/env bash
# Install what is missing, build in Release and run every benchmark program once with its defaults.
set -euo pipefail
cd "$(dirname "$0")"
source tools/packages.sh
tools/ensure-packages.sh "${build_packages[@]}"

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DRTSUITE_TESTS=OFF -DRTSUITE_BENCH=OFF
cmake --build build/release -j "$(nproc)"

for program in semring semlock semnamed mutexlock yieldtime sigpong listst listmt; do
  echo
  echo "=== build/release/bin/$program"
  "build/release/bin/$program"
done
