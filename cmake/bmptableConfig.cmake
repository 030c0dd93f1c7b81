# find_package(bmptable): the programs as imported targets, bmptable::bmptable,
# bmptable::bmptable-finish and, when it was installed, bmptable::bmptable-prepare,
# and bmptable_add_table(), which makes a picture of the source tree into a
# compiled table of a target:
#
#   find_package(bmptable 1.0 REQUIRED)
#   add_executable(game main.c)
#   bmptable_add_table(game PICTURE art/fuji.png [NAME fuji] [BASE fuji]
#                      [OPTIONS --threshold=40 --center ...])
#
# At build time the picture goes through bmptable-prepare (with OPTIONS),
# bmptable and bmptable-finish into BASE_table.c and BASE_table.h in the build
# folder, which the target compiles and includes: #include "fuji_table.h"
# declares the array NAME (BASE_table made a C identifier by default) and
# NAME_count. They are made again when the picture, the options or the
# programs change.

# The programs, beside this file's prefix (PREFIX/lib/cmake/bmptable).
get_filename_component(bmptable_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
foreach(bmptable_program IN ITEMS bmptable bmptable-prepare bmptable-finish)
  set(bmptable_path "${bmptable_prefix}/bin/${bmptable_program}${CMAKE_EXECUTABLE_SUFFIX}")
  if(EXISTS "${bmptable_path}" AND NOT TARGET bmptable::${bmptable_program})
    add_executable(bmptable::${bmptable_program} IMPORTED)
    set_target_properties(bmptable::${bmptable_program} PROPERTIES IMPORTED_LOCATION "${bmptable_path}")
  endif()
endforeach()
foreach(bmptable_program IN ITEMS bmptable bmptable-finish)
  if(NOT TARGET bmptable::${bmptable_program})
    set(bmptable_FOUND FALSE)
    set(bmptable_NOT_FOUND_MESSAGE "${bmptable_prefix}/bin/${bmptable_program} is not installed")
    return()
  endif()
endforeach()
set(BMPTABLE_TABLE_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/bmptable-table.cmake")

function(bmptable_add_table target)
  cmake_parse_arguments(PARSE_ARGV 1 table "" "PICTURE;NAME;BASE" "OPTIONS")
  if(table_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "bmptable_add_table: unknown arguments ${table_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT table_PICTURE)
    message(FATAL_ERROR "bmptable_add_table: no PICTURE given")
  endif()
  if(NOT TARGET bmptable::bmptable-prepare)
    message(FATAL_ERROR "bmptable_add_table: this bmptable was installed without bmptable-prepare, which reads the picture")
  endif()
  get_filename_component(picture "${table_PICTURE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(base "${table_BASE}")
  if(NOT base)
    get_filename_component(base "${picture}" NAME_WLE)
  endif()
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/bmptable/${target}")
  set(source "${folder}/${base}_table.c")
  set(header "${folder}/${base}_table.h")
  # What the table is made with, in a file that changes only when that does,
  # so that a change of the options makes the table again.
  set(settings "set(BMPTABLE_BASE [==[${base}]==])\nset(BMPTABLE_NAME [==[${table_NAME}]==])\nset(BMPTABLE_OPTIONS")
  foreach(option IN LISTS table_OPTIONS)
    string(APPEND settings " [==[${option}]==]")
  endforeach()
  string(APPEND settings ")\n")
  set(stamp "${folder}/${base}.settings.cmake")
  file(CONFIGURE OUTPUT "${stamp}" CONTENT "${settings}")
  add_custom_command(OUTPUT "${source}" "${header}"
    BYPRODUCTS "${folder}/${base}.BMP" "${folder}/${base}.C"
    COMMAND "${CMAKE_COMMAND}" "-DBMPTABLE_SETTINGS=${stamp}" "-DBMPTABLE_PICTURE=${picture}"
      "-DBMPTABLE_PREPARE=$<TARGET_FILE:bmptable::bmptable-prepare>" "-DBMPTABLE=$<TARGET_FILE:bmptable::bmptable>"
      "-DBMPTABLE_FINISH=$<TARGET_FILE:bmptable::bmptable-finish>" -P "${BMPTABLE_TABLE_SCRIPT}"
    WORKING_DIRECTORY "${folder}"
    DEPENDS "${picture}" "${stamp}" "${BMPTABLE_TABLE_SCRIPT}" "$<TARGET_FILE:bmptable::bmptable-prepare>"
      "$<TARGET_FILE:bmptable::bmptable>" "$<TARGET_FILE:bmptable::bmptable-finish>"
    COMMENT "Making the table ${base}_table.c from ${table_PICTURE}"
    VERBATIM)
  target_sources(${target} PRIVATE "${source}" "${header}")
  target_include_directories(${target} PRIVATE "${folder}")
endfunction()
