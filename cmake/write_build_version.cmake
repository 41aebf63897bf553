# Run at every build (cmake -P) by the rtsuite_build_version target: works out the version once and
# writes it where the runner's code and the package read it. A file is rewritten only when its
# text changes, so an unchanged version rebuilds nothing.
#   -D SOURCE_DIR=<sources> -D FALLBACK=<version without git> -D BUILD_TYPE=<CMake build type>
#   -D TEMPLATE=<header template> -D HEADER=<header to write> -D PACKAGE_VERSION_FILE=<for CPack>
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/version.cmake)

rtsuite_version(RTSUITE_VERSION "${SOURCE_DIR}" "${FALLBACK}")
set(RTSUITE_BUILD_TYPE "${BUILD_TYPE}")
configure_file("${TEMPLATE}" "${HEADER}" @ONLY)
file(CONFIGURE OUTPUT "${PACKAGE_VERSION_FILE}"
  CONTENT "set(CPACK_PACKAGE_VERSION \"@RTSUITE_VERSION@\")\n" @ONLY)
