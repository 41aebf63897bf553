# Debian packages the suite needs, sourced by the set-up scripts.
build_packages=(g++ cmake make pkg-config libfuse3-dev)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev fuse3)
