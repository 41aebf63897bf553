#!/usr/bin/env bash
# Install what is missing, build, and run every test twice: in the normal build (-O2 -g) and in
# a build with AddressSanitizer and UndefinedBehaviorSanitizer (halting on the first error).
set -euo pipefail
cd "$(dirname "$0")"
source tools/packages.sh
tools/ensure-packages.sh "${build_packages[@]}" "${test_packages[@]}"

jobs=$(nproc)
# build_and_test <build directory> [cmake options...]
build_and_test() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

build_and_test build/test
build_and_test build/asan -DRTSUITE_SANITIZE=address -DRTSUITE_BENCH=OFF
