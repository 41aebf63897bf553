# Cache settings for the programs alone, as a small target machine takes them: no runner,
# no tests, no benchmarks. The libraries that only those need may not even be looked for, so that a
# search for one that slips into the programs' build fails the configure.
#   cmake -S . -B build/programs -C cmake/programs-alone.cmake [-DRTSUITE_DEVICE=OFF]
set(RTSUITE_RUNNER OFF CACHE BOOL "")
set(RTSUITE_TESTS OFF CACHE BOOL "")
set(RTSUITE_BENCH OFF CACHE BOOL "")
foreach(package IN ITEMS CLI11 nlohmann_json GTest benchmark)
  set(CMAKE_DISABLE_FIND_PACKAGE_${package} ON CACHE BOOL "")
endforeach()
