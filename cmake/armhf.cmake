# The suite for 32-bit ARM boards (ARMv7 with hardware floating point), cross-built on the host
# with Debian's cross compiler (g++-arm-linux-gnueabihf) against the armhf libraries installed
# beside the host's (multiarch).
#   cmake -S . -B build/armhf --toolchain cmake/armhf.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
# pkg-config reads the target's .pc files (libfuse3's), not the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
