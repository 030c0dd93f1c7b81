# bmptable linked statically against musl (Debian: musl-tools), for a
# binary that runs on any x86-64 Linux whatever its C library: the same
# sources as bmptable, compiled with musl's headers in place of glibc's
# beside libstdc++'s header-only parts, and linked by musl's gcc specs.
# Built as static/bmptable in the build folder.
set(musl_root /usr/lib/x86_64-linux-musl)
set(musl_specs ${musl_root}/musl-gcc.specs)
if(NOT EXISTS ${musl_specs} OR NOT EXISTS /usr/include/x86_64-linux-musl/stdlib.h)
  message(FATAL_ERROR "musl is not installed (Debian: musl-tools); the static bmptable cannot be built")
endif()
enable_language(C)

# The compiler's own headers and libstdc++'s, without glibc's (each option
# one word, which CMake does not fold with another).
set(static_include_options -nostdinc)
foreach(directory ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
  if(directory MATCHES "c\\+\\+|/gcc/")
    list(APPEND static_include_options -isystem${directory})
  endif()
endforeach()
list(APPEND static_include_options -isystem/usr/include/x86_64-linux-musl
  -include${CMAKE_CURRENT_SOURCE_DIR}/cmake/musl/glibc-version.h)

add_executable(bmptable_static ${BMPTABLE_PORTABLE_SOURCES} ${BMPTABLE_HOSTED_SOURCES} src/hosted/main.cpp)
target_include_directories(bmptable_static PRIVATE src)
set_target_properties(bmptable_static PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
target_link_libraries(bmptable_static PRIVATE bmptable_program_options)
target_compile_options(bmptable_static PRIVATE ${static_include_options} -ffunction-sections -fdata-sections)
# Linked by the C driver, which adds no C++ library: the program needs none.
set_target_properties(bmptable_static PROPERTIES
  LINKER_LANGUAGE C
  OUTPUT_NAME bmptable
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/static)
target_link_options(bmptable_static PRIVATE -specs=${musl_specs} -static LINKER:--gc-sections,-s)

# bmptable-prepare linked statically, as static/bmptable-prepare, with the
# picture libraries built from Debian's source packages
# (cmake/decoders.cmake). Against glibc's static C library, not musl: the
# program uses the C++ library, and Debian has libstdc++ for glibc alone
# (its headers name glibc's own types and cannot be compiled over musl's).
if(BMPTABLE_PREPARE_BUILT)
  include(cmake/decoders.cmake)
  bmptable_add_decode(bmptable_prepare_decode_static LINKED FORMATS ${BMPTABLE_DECODERS_FORMATS} LIBRARIES bmptable_decoders)
  add_executable(bmptable_prepare_static ${BMPTABLE_PREPARE_PROGRAM_SOURCES})
  target_link_libraries(bmptable_prepare_static PRIVATE bmptable_prepare_decode_static bmptable_whole_file
    bmptable_checked_options)
  target_compile_definitions(bmptable_prepare_static PRIVATE BMPTABLE_VERSION="${PROJECT_VERSION}")
  set_target_properties(bmptable_prepare_static PROPERTIES
    OUTPUT_NAME bmptable-prepare
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/static)
  target_link_options(bmptable_prepare_static PRIVATE -static LINKER:--gc-sections)
endif()
