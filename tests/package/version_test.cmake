# The suite's version as Debian spells it: git describe's output mapped (a table of cases), the
# order dpkg gives the results, and the versions that git yields in a scratch repository.
#   cmake -D SCRATCH_DIR=<directory, created and removed> -P version_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/version.cmake)

set(failures "")
function(expect what actual expected)
  if(NOT actual STREQUAL expected)
    set(failures "${failures}\n  ${what}: \"${actual}\", expected \"${expected}\"" PARENT_SCOPE)
  endif()
endfunction()

# Each case: describe's output|the Debian version.
set(cases
  "v1.2|1.2"
  "v1.2-3-g1a2b3c4|1.2+3.g1a2b3c4"
  "v1.2-dirty|1.2+dirty"
  "v1.2-3-g1a2b3c4-dirty|1.2+3.g1a2b3c4.dirty"
  "v1.2-rc1|1.2~rc1"
  "v1.2-rc1-3-g1a2b3c4|1.2~rc1+3.g1a2b3c4"
  "v2.0_beta/x|2.0.beta.x"
  "untagged-29-g27c6634|0.1.0~git29.g27c6634"
  "untagged-29-g27c6634-dirty|0.1.0~git29.g27c6634.dirty"
  "|0.1.0"
  "27c6634|0.1.0")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 describe)
  list(GET case 1 expected)
  rtsuite_debian_version(version "${describe}" 0.1.0)
  expect("\"${describe}\"" "${version}" "${expected}")
  execute_process(COMMAND dpkg --validate-version "${version}" RESULT_VARIABLE invalid OUTPUT_QUIET ERROR_QUIET)
  if(NOT invalid EQUAL 0)
    string(APPEND failures "\n  \"${version}\" is no valid Debian version")
  endif()
endforeach()

# Later builds must get later versions: untagged work before the fallback's release, commits after
# a tag after it, a pre-release before its release; commit counts compare as numbers.
set(ascending
  untagged-9-gfffffff untagged-10-g0000000 "" v0.1.0-9-gfffffff v0.1.0-10-g0000000
  v0.2-rc1 v0.2-rc1-1-g0000000 v0.2)
unset(previous)
foreach(describe IN LISTS ascending)
  rtsuite_debian_version(version "${describe}" 0.1.0)
  if(DEFINED previous)
    execute_process(COMMAND dpkg --compare-versions "${previous}" lt "${version}" RESULT_VARIABLE unordered)
    if(NOT unordered EQUAL 0)
      string(APPEND failures "\n  \"${previous}\" does not come before \"${version}\"")
    endif()
  endif()
  set(previous "${version}")
endforeach()

# What git yields, in a repository of the test's own (no user's or system's git settings).
find_package(Git REQUIRED)
set(ENV{GIT_CONFIG_GLOBAL} /dev/null)
set(ENV{GIT_CONFIG_NOSYSTEM} 1)
set(repo ${SCRATCH_DIR}/repo)
file(REMOVE_RECURSE ${SCRATCH_DIR})
file(MAKE_DIRECTORY ${repo}/unpacked)
function(git)
  execute_process(COMMAND ${GIT_EXECUTABLE} -c user.name=test -c user.email=test@example.org ${ARGN}
    WORKING_DIRECTORY ${repo} OUTPUT_QUIET ERROR_VARIABLE error RESULT_VARIABLE failed)
  if(failed)
    file(REMOVE_RECURSE ${SCRATCH_DIR})
    message(FATAL_ERROR "git ${ARGN}: ${error}")
  endif()
endfunction()
function(expect_version what expected)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short HEAD WORKING_DIRECTORY ${repo}
    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  string(REPLACE "<commit>" "${commit}" expected "${expected}")
  rtsuite_version(version ${repo} 0.1.0)
  expect("${what}" "${version}" "${expected}")
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

git(init -q)
expect_version("no commit yet" "0.1.0")
file(WRITE ${repo}/source "one\n")
git(add source)
git(commit -q -m one)
expect_version("one commit, no tag" "0.1.0~git1.g<commit>")
file(WRITE ${repo}/source "changed\n")
expect_version("a changed file" "0.1.0~git1.g<commit>.dirty")
git(commit -q -a -m two)
git(tag -a -m "not a version" release)
expect_version("a tag that is no version" "0.1.0~git2.g<commit>")
git(tag v1.0)
expect_version("at a version tag" "1.0")
git(commit -q --allow-empty -m three)
expect_version("a commit after the tag" "1.0+1.g<commit>")
rtsuite_version(version ${repo}/unpacked 0.1.0)
expect("sources inside another repository" "${version}" "0.1.0")
file(REMOVE_RECURSE ${SCRATCH_DIR})

if(failures)
  message(FATAL_ERROR "wrong versions:${failures}")
endif()
