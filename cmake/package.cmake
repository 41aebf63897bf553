# The Debian package that tools/make-package.sh builds: rtsuite on the PATH, the programs in
# RTSUITE_INSTALL_PROGRAM_DIR, the manual pages and the bash completion, the README as its
# documentation, the LAVA test definition.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
include(${CMAKE_CURRENT_LIST_DIR}/man_pages.cmake)
install(FILES tools/bash-completion/rtsuite DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
# The LAVA test definition and its script, for a farm to take into a repository of its own.
install(FILES tools/lava/rtsuite.yaml DESTINATION ${CMAKE_INSTALL_DATADIR}/rtsuite/lava)
install(PROGRAMS tools/lava/rtsuite-lava.sh DESTINATION ${CMAKE_INSTALL_DATADIR}/rtsuite/lava)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_CONTACT "rtsuite maintainers <maintainers@users.noreply.c-seed-4348b633.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "measure the cost of an operating system's real-time services")
set(CPACK_PACKAGE_DESCRIPTION "Small programs that time semaphores, mutexes, sched_yield, signals,
threads and a delayed-reply echo device over FUSE in processor cycles, and
rtsuite, which runs them several times and tabulates what each operation costs.")
# The copyright and the changelog that Debian asks of every package, beside the README: the
# copyright in Debian's machine-readable form, for the holders the contact names; the changelog for
# the version the build writes. Both follow the commits, so they are written at every build.
set(package_documents ${PROJECT_BINARY_DIR}/package_documents)
add_custom_target(rtsuite_package_documents ALL
  COMMAND ${CMAKE_COMMAND} -D SOURCE_DIR=${PROJECT_SOURCE_DIR} -D PACKAGE_VERSION_FILE=${RTSUITE_PACKAGE_VERSION_FILE}
    -D MAINTAINER=${CPACK_PACKAGE_CONTACT} -D COPYRIGHT_TEMPLATE=${CMAKE_CURRENT_LIST_DIR}/copyright.in
    -D OUTPUT_DIR=${package_documents} -P ${CMAKE_CURRENT_LIST_DIR}/write_package_documents.cmake
  BYPRODUCTS ${package_documents}/copyright ${package_documents}/changelog ${package_documents}/changelog.gz
  VERBATIM)
add_dependencies(rtsuite_package_documents rtsuite_build_version)
install(FILES ${package_documents}/copyright ${package_documents}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Dependencies from the libraries the programs link (libfuse3, libstdc++, libc), by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The version is the one the build wrote for the programs (see tools/rtsuite/CMakeLists.txt), read
# when the package is made, so that package and programs always agree.
set(CPACK_PROJECT_CONFIG_FILE ${RTSUITE_PACKAGE_VERSION_FILE})
include(CPack)
