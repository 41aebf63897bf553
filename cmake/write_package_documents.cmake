# Run at every build (cmake -P) by the rtsuite_package_documents target: the copyright file and the
# gzipped changelog that Debian asks of every package. The copyright's years run from the first
# commit to the one built, the changelog's one entry is for the version that the build wrote for
# CPack, dated with the commit built; outside git both take the build's date. A file is rewritten
# only when its text changes.
#   -D SOURCE_DIR=<sources> -D PACKAGE_VERSION_FILE=<written by write_build_version.cmake>
#   -D MAINTAINER=<name and mail> -D COPYRIGHT_TEMPLATE=<copyright.in> -D OUTPUT_DIR=<directory>
cmake_minimum_required(VERSION 3.25)
include(${PACKAGE_VERSION_FILE})

# <out> = git log's <format> of the commits <git log options...>, "" outside git.
function(commit_field out format)
  set(field "")
  find_package(Git QUIET)
  if(GIT_FOUND AND EXISTS ${SOURCE_DIR}/.git)
    execute_process(COMMAND ${GIT_EXECUTABLE} log ${ARGN} --format=${format}
      WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE field OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  set(${out} "${field}" PARENT_SCOPE)
endfunction()

commit_field(date %cD -1)
commit_field(last_year %cd -1 --date=format:%Y)
commit_field(first_years %cd --reverse --date=format:%Y)
string(REGEX MATCH "^[0-9]+" first_year "${first_years}")
if(date STREQUAL "")
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  string(TIMESTAMP last_year "%Y" UTC)
  set(first_year ${last_year})
endif()
set(years ${first_year})
if(NOT last_year STREQUAL first_year)
  string(APPEND years "-${last_year}")
endif()

configure_file(${COPYRIGHT_TEMPLATE} ${OUTPUT_DIR}/copyright @ONLY)
file(CONFIGURE OUTPUT ${OUTPUT_DIR}/changelog CONTENT "rtsuite (@CPACK_PACKAGE_VERSION@) unstable; urgency=medium

  * Built from the rtsuite sources at version @CPACK_PACKAGE_VERSION@.

 -- @MAINTAINER@  @date@
" @ONLY)
# As Debian compresses it: the most, and without a name or a time stamp of its own.
if(NOT EXISTS ${OUTPUT_DIR}/changelog.gz OR ${OUTPUT_DIR}/changelog IS_NEWER_THAN ${OUTPUT_DIR}/changelog.gz)
  execute_process(COMMAND gzip -9 --no-name --stdout ${OUTPUT_DIR}/changelog
    OUTPUT_FILE ${OUTPUT_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
endif()
