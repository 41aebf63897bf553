#!/usr/bin/env bash
# Build the Debian package in a Release build of its own and print its path:
#   tools/make-package.sh [--arch amd64|arm64|armhf|i386] [BUILD_DIR]
#     ->  BUILD_DIR/rtsuite_<version>_<arch>.deb (default build/package, or build/package-<arch>
#         for another architecture than the host's)
# Another architecture is cross-built with its toolchain file in cmake/ and its libraries installed
# beside the host's (tools/packages.sh's cross_packages).
# rtsuite goes in /usr/bin, the programs in /usr/lib/rtsuite/bin, the manual pages in /usr/share/man, the bash
# completion in /usr/share/bash-completion/completions, the README in /usr/share/doc/rtsuite;
# the dependencies are those of the shared libraries the programs link (dpkg-shlibdeps).
# The build's own output goes to standard error, so that standard output is the path alone.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh

# The toolchain file of each architecture the package is built for on an amd64 host.
declare -A toolchains=([arm64]=cmake/arm64.cmake [armhf]=cmake/armhf.cmake [i386]=cmake/x86-32.cmake)
host_architecture=$(dpkg --print-architecture)
architecture=$host_architecture
if [ "${1:-}" = --arch ]; then
  [ $# -ge 2 ] || { echo "make-package: --arch needs an architecture" >&2; exit 2; }
  architecture=$2
  shift 2
fi

cmake_options=()
build_dir=build/package
if [ "$architecture" != "$host_architecture" ]; then
  if [ "$host_architecture" != amd64 ] || [ -z "${toolchains[$architecture]:-}" ]; then
    echo "make-package: no cross build for $architecture on $host_architecture (amd64 builds arm64, armhf, i386)" >&2
    exit 2
  fi
  tools/ensure-packages.sh "${build_packages[@]}" "${package_packages[@]}" "${cross_packages[@]}" >&2
  toolchain=${toolchains[$architecture]}
  build_dir=build/package-$architecture
else
  tools/ensure-packages.sh "${build_packages[@]}" "${package_packages[@]}" >&2
fi
build_dir=$(realpath -m "${1:-$build_dir}")
# The toolchain is taken at the first configure and kept in the cache.
if [ -n "${toolchain:-}" ] && [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake_options=(--toolchain "$toolchain")
fi

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DRTSUITE_TESTS=OFF -DRTSUITE_BENCH=OFF "${cmake_options[@]}" >&2
cmake --build "$build_dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >&2
# A new version is a new file name: drop the old package, so that the one left is this build's.
rm -f "$build_dir"/rtsuite_*.deb
(cd "$build_dir" && cpack >&2)
ls "$build_dir"/rtsuite_*.deb
