# The suite's version, spelt as Debian versions are, so that one string serves the package and the
# programs' records.

# <out> = the Debian version for the output of
#   git describe --tags --match "v[0-9]*" --dirty
# or, on a history without such a tag, "untagged-<commits>-g<hash>[-dirty]"; anything else
# (no git, no repository) gives <fallback>.
#   v1.2 -> 1.2    v1.2-3-gabc -> 1.2+3.gabc    v1.2-rc1 -> 1.2~rc1    untagged-29-gabc -> <fallback>~git29.gabc
# A tag's hyphens mark a pre-release and become "~", which sorts before the release; untagged
# builds sort before the fallback's release, and a tree with uncommitted changes says "dirty".
function(rtsuite_debian_version out describe fallback)
  set(local_parts "")
  if(describe MATCHES "-dirty$")
    set(local_parts dirty)
    string(REGEX REPLACE "-dirty$" "" describe "${describe}")
  endif()
  if(describe MATCHES "^(.+)-([0-9]+)-g([0-9a-f]+)$")
    set(base "${CMAKE_MATCH_1}")
    list(PREPEND local_parts "${CMAKE_MATCH_2}" "g${CMAKE_MATCH_3}")
  else()
    set(base "${describe}")
  endif()

  if(base MATCHES "^v[0-9]")
    string(SUBSTRING "${base}" 1 -1 version)
    string(REPLACE "-" "~" version "${version}")
    string(REGEX REPLACE "[^A-Za-z0-9.+~]" "." version "${version}")
    set(local_separator "+")
  elseif(base STREQUAL "untagged" AND local_parts)
    set(version "${fallback}")
    list(TRANSFORM local_parts PREPEND "git" AT 0)
    set(local_separator "~")
  else()
    set(${out} "${fallback}" PARENT_SCOPE)
    return()
  endif()
  if(local_parts)
    list(JOIN local_parts "." local)
    string(APPEND version "${local_separator}${local}")
  endif()
  set(${out} "${version}" PARENT_SCOPE)
endfunction()

# <out> = the Debian version of the sources in <source_dir>, from git when they are a clone or a
# worktree of their own (sources unpacked inside another repository are not that repository's
# version), else <fallback>.
function(rtsuite_version out source_dir fallback)
  set(describe "")
  find_package(Git QUIET)
  if(GIT_FOUND AND EXISTS ${source_dir}/.git)
    execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --match "v[0-9]*" --dirty --always
      WORKING_DIRECTORY ${source_dir} RESULT_VARIABLE described OUTPUT_VARIABLE describe
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT described EQUAL 0)
      set(describe "")
    elseif(NOT describe MATCHES "^v[0-9]")
      # No version tag yet, so describe gave the commit alone: count the commits, so that later
      # builds get later versions.
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
        WORKING_DIRECTORY ${source_dir} OUTPUT_VARIABLE commits OUTPUT_STRIP_TRAILING_WHITESPACE)
      set(describe "untagged-${commits}-g${describe}")
    endif()
  endif()
  rtsuite_debian_version(version "${describe}" "${fallback}")
  set(${out} "${version}" PARENT_SCOPE)
endfunction()
