# The Debian package that tools/make-package.sh builds: rtsuite on the PATH, the programs in
# RTSUITE_INSTALL_PROGRAM_DIR, the README as its documentation.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_CONTACT "rtsuite maintainers <maintainers@users.noreply.c-seed-4348b633.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "measure the cost of an operating system's real-time services")
set(CPACK_PACKAGE_DESCRIPTION "Small programs that time semaphores, mutexes, sched_yield, signals,
threads and a delayed-reply echo device over FUSE in processor cycles, and
rtsuite, which runs them several times and tabulates what each operation costs.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Dependencies from the libraries the programs link (libfuse3, libstdc++, libc), by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The version is the one the build wrote for the programs (see tools/rtsuite/CMakeLists.txt), read
# when the package is made, so that package and programs always agree.
set(CPACK_PROJECT_CONFIG_FILE ${RTSUITE_PACKAGE_VERSION_FILE})
include(CPack)
