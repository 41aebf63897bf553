# The programs for 32-bit x86, built on an x86-64 host with its own compiler and Debian's 32-bit
# C and C++ libraries (g++-multilib). Only the programs: the runner's, the tests' and libfuse's
# 32-bit libraries are not installed there.
#   cmake -S . -B build/x86-32 --toolchain cmake/x86-32.cmake -C cmake/programs-alone.cmake -DRTSUITE_DEVICE=OFF
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
