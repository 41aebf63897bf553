# The manual pages: each page of docs/ named here is turned into roff by docutils' rst2man at build
# time and installed compressed, as Debian installs manual pages, in the section its
# ":Manual section:" field names.
find_program(RST2MAN rst2man REQUIRED)
set(man_page_sources
  rtsuite rtsuite-run rtsuite-ab rtsuite-compare rtsuite-export rtsuite-explain rtsuite-run-file
  rtsuite-programs
  programs/semlock programs/semnamed programs/mutexlock programs/yieldtime programs/semring
  programs/sigpong programs/prodcons programs/listst programs/listmt programs/priobeat
  programs/thrprint programs/echocli programs/echomgr programs/wmng-watchdog)

set(man_dir ${PROJECT_BINARY_DIR}/man)
set(man_pages "")
foreach(source IN LISTS man_page_sources)
  set(page_source ${PROJECT_SOURCE_DIR}/docs/${source}.rst)
  file(STRINGS ${page_source} section_field REGEX "^:Manual section: [1-8]$")
  if(NOT section_field)
    message(FATAL_ERROR "${page_source} names no \":Manual section:\"")
  endif()
  string(REGEX REPLACE "^:Manual section: " "" section "${section_field}")
  get_filename_component(name ${source} NAME)
  set(page ${man_dir}/${name}.${section}.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -D RST2MAN=${RST2MAN} -D SOURCE=${page_source} -D OUTPUT=${page}
      -P ${CMAKE_CURRENT_LIST_DIR}/write_man_page.cmake
    DEPENDS ${page_source} ${CMAKE_CURRENT_LIST_DIR}/write_man_page.cmake
    COMMENT "Writing the manual page ${name}(${section})" VERBATIM)
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  list(APPEND man_pages ${page})
endforeach()
add_custom_target(rtsuite_man_pages ALL DEPENDS ${man_pages})
