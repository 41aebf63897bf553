#!/usr/bin/env bash
# Build in Release and run the benchmarks of the support code and of the echo device (on demand;
# not part of the tests; the echo device needs root).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
tools/ensure-packages.sh "${build_packages[@]}" libbenchmark-dev
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DRTSUITE_TESTS=OFF
cmake --build build/bench -j "$(nproc)"
build/bench/bench/cycle_counter_bench
build/bench/bench/cycle_rate_check
build/bench/bench/delay_overshoot
build/bench/bench/echo_device_bench
