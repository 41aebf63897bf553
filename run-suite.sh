#!/usr/bin/env bash
# Install what is missing, build in Release and run the whole suite with rtsuite's defaults
# (every benchmark program five times, one table of what each operation costs).
set -euo pipefail
cd "$(dirname "$0")"
source tools/packages.sh
tools/ensure-packages.sh "${build_packages[@]}"

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DRTSUITE_TESTS=OFF -DRTSUITE_BENCH=OFF
cmake --build build/release -j "$(nproc)"

build/release/bin/rtsuite run
