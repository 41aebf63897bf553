#!/usr/bin/env bash
# Install what is missing, build, and run every test twice: in the normal build (-O2 -g) and in
# a build with AddressSanitizer and UndefinedBehaviorSanitizer (halting on the first error).
# The trace recorder's tests also run under ThreadSanitizer. The normal build's tests include the
# Debian package's (label package), made in a Release build of its own in build/test. Then
# clang++ builds everything once more, the programs alone are built for 32-bit x86 and each
# one that ends by itself is run, and the packages for the ARM boards are built and run under
# qemu-user. Warnings are errors in all of these builds but the packages' (Release, as users build).
set -euo pipefail
cd "$(dirname "$0")"
source tools/packages.sh
tools/ensure-packages.sh "${build_packages[@]}" "${test_packages[@]}" "${package_packages[@]}" "${cross_packages[@]}" \
  "${lava_packages[@]}"

jobs=$(nproc)
configure() { # <build directory> [cmake options...]
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" \
    -DRTSUITE_WERROR=ON "$@"
}

configure build/test
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs"

configure build/asan -DRTSUITE_SANITIZE=address -DRTSUITE_BENCH=OFF
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan --output-on-failure -j "$jobs"

configure build/tsan -DRTSUITE_SANITIZE=thread -DRTSUITE_BENCH=OFF
cmake --build build/tsan -j "$jobs" --target trace_recorder_test
ctest --test-dir build/tsan --output-on-failure -j "$jobs" -R '^TraceRecorder\.'

# A second compiler reads all the code, the tests' too; the tests already ran above, so nothing is
# optimised (clang's warnings do not depend on it), which takes 40% off the build's time.
configure build/clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O0
cmake --build build/clang -j "$jobs"

# The processor the programs were designed for, the programs alone, as a small target builds them.
configure build/x86-32 --toolchain cmake/x86-32.cmake -C cmake/programs-alone.cmake -DRTSUITE_DEVICE=OFF
cmake --build build/x86-32 -j "$jobs"
tests/x86_32/run_programs.sh build/x86-32/bin 32

# The boards' packages, cross-built in build/package-arm64 and build/package-armhf.
tests/boards/emulated_packages.sh
