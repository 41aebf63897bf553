# The suite for 32-bit x86, cross-built on the host with Debian's cross compiler
# (g++-i686-linux-gnu) against the i386 libraries installed beside the host's (multiarch).
#   cmake -S . -B build/x86-32 --toolchain cmake/x86-32.cmake [-C cmake/programs-alone.cmake -DRTSUITE_DEVICE=OFF]
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
# pkg-config reads the target's .pc files (libfuse3's), not the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
