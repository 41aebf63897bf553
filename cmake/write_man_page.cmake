# Run by the manual pages' build (cmake -P): one page of docs/ in roff, compressed as Debian
# compresses manual pages, the most and without a name or a time stamp of its own. Any docutils
# warning fails the build, so that a page's mistake is not installed.
#   -D RST2MAN=<rst2man> -D SOURCE=<page.rst> -D OUTPUT=<name.section.gz>
cmake_minimum_required(VERSION 3.25)
get_filename_component(output_dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${output_dir})
string(REGEX REPLACE "\\.gz$" "" roff ${OUTPUT})
execute_process(COMMAND ${RST2MAN} --halt=warning --report=warning ${SOURCE} ${roff} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND gzip -9 --no-name --force ${roff} COMMAND_ERROR_IS_FATAL ANY)
