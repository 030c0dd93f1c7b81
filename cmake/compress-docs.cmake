# Run by cpack once the files are staged: a Debian package keeps its manual
# pages and its changelog gzipped, without a name or time stamp in them.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_DIRECTORY}/*.1")
list(FILTER pages INCLUDE REGEX "/man/man1/[^/]*$")
file(GLOB_RECURSE changelogs "${CPACK_TEMPORARY_DIRECTORY}/*changelog")
list(FILTER changelogs INCLUDE REGEX "/doc/bmptable(-prepare)?/changelog$")
foreach(file IN LISTS pages changelogs)
  execute_process(COMMAND gzip -9n "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
