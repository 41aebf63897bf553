# Debian packages the suite needs, sourced by the set-up scripts. python3-docutils: rst2man, which
# writes the manual pages from docs/.
build_packages=(g++ cmake make pkg-config libfuse3-dev libcli11-dev nlohmann-json3-dev python3-docutils)
# python3-scipy and libbenchmark-tools: Google Benchmark's compare.py reads the suite's export in a test.
# clang: the second compiler; g++-multilib: the 32-bit x86 build; lintian: the package test's check;
# liburing-dev: the device tests' io_uring clients; man-db: the package test reads its manual pages.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev fuse3 libxml2-utils git libseccomp-dev python3-scipy
  libbenchmark-tools clang g++-multilib lintian liburing-dev man-db)
# What tools/make-package.sh needs beyond the build: dpkg-shlibdeps, and file to find the executables.
package_packages=(dpkg-dev file)
# The independent tools that bench/contention_costs.sh compares against.
bench_packages=(libbenchmark-dev rt-tests linux-perf)
