# The manual pages: each page of docs/ with a ":Manual section:" field is a manual page, turned
# into roff by docutils' rst2man at build time and installed compressed, as Debian installs manual
# pages, in that section.
find_program(RST2MAN rst2man REQUIRED)
file(GLOB_RECURSE page_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.rst)

set(man_dir ${PROJECT_BINARY_DIR}/man)
set(man_pages "")
foreach(page_source IN LISTS page_sources)
  file(STRINGS ${page_source} section_field REGEX "^:Manual section: [1-8]$")
  if(NOT section_field)
    continue()
  endif()
  string(REGEX REPLACE "^:Manual section: " "" section "${section_field}")
  get_filename_component(name ${page_source} NAME_WE)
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
