#!/usr/bin/env bash
# Build the Debian package in a Release build of its own and print its path:
#   tools/make-package.sh [BUILD_DIR]    ->  BUILD_DIR/rtsuite_<version>_<arch>.deb (default build/package)
# rtsuite goes in /usr/bin, the programs in /usr/lib/rtsuite/bin, the manual pages in /usr/share/man, the bash
# completion in /usr/share/bash-completion/completions, the README in /usr/share/doc/rtsuite;
# the dependencies are those of the shared libraries the programs link (dpkg-shlibdeps).
# The build's own output goes to standard error, so that standard output is the path alone.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
tools/ensure-packages.sh "${build_packages[@]}" "${package_packages[@]}" >&2

build_dir=$(realpath -m "${1:-build/package}")
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DRTSUITE_TESTS=OFF -DRTSUITE_BENCH=OFF >&2
cmake --build "$build_dir" -j "$(nproc)" >&2
# A new version is a new file name: drop the old package, so that the one left is this build's.
rm -f "$build_dir"/rtsuite_*.deb
(cd "$build_dir" && cpack >&2)
ls "$build_dir"/rtsuite_*.deb
