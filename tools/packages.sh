# Debian packages the suite needs, sourced by the set-up scripts. python3-docutils: rst2man, which
# writes the manual pages from docs/.
build_packages=(g++ cmake make pkg-config libfuse3-dev libcli11-dev nlohmann-json3-dev python3-docutils)
# python3-scipy and libbenchmark-tools: Google Benchmark's compare.py reads the suite's export in a test.
# clang: the second compiler; lintian: the package test's check; liburing-dev: the device tests'
# io_uring clients; man-db: the package test reads its manual pages.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev fuse3 libxml2-utils git libseccomp-dev python3-scipy
  libbenchmark-tools clang lintian liburing-dev man-db)
# What tools/make-package.sh needs beyond the build: dpkg-shlibdeps, and file to find the executables.
package_packages=(dpkg-dev file)
# The cross builds (tools/make-package.sh --arch, ./test.sh's 32-bit x86 build): Debian's cross compilers,
# and each architecture's libraries that the programs link, installed beside the host's (multiarch);
# qemu-user runs the ARM builds in ./test.sh. Not g++-multilib: Debian's gcc-multilib conflicts with
# every cross compiler.
cross_packages=(g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-i686-linux-gnu qemu-user
  libfuse3-dev:arm64 libstdc++6:arm64 libfuse3-dev:armhf libstdc++6:armhf libfuse3-dev:i386 libstdc++6:i386)
# The LAVA test: the dispatcher alone (no lava-server), the sshd of its device, ip to bring up the
# loopback of its network namespace, and curl, with which the test definition sends its run file.
lava_packages=(lava-dispatcher openssh-server iproute2 curl)
# The independent tools that bench/contention_costs.sh compares against.
bench_packages=(libbenchmark-dev rt-tests linux-perf)
