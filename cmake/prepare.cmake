# bmptable-prepare, the companion that makes BASE.BMP from any picture and
# explains a bitmap with --check. It reads the headers with the converter's
# own header stage, so the two programs never disagree about a bitmap.

# How its code is compiled: the hardening and the strict warnings of the
# converter's, with exceptions and the whole C++ library allowed.
add_library(bmptable_prepare_options INTERFACE)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT BMPTABLE_SANITIZE)
  target_compile_definitions(bmptable_prepare_options INTERFACE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  target_compile_options(bmptable_prepare_options INTERFACE -fstack-protector-strong)
  target_link_options(bmptable_prepare_options INTERFACE -Wl,-z,relro,-z,now)
endif()
if(BMPTABLE_STRICT)
  target_compile_options(bmptable_prepare_options INTERFACE -Wconversion -Wsign-conversion -Werror)
endif()

# The preparation itself, from decoded pixels to the bitmap's bytes: no I/O,
# the same code in the program and, built by Emscripten, on the web page.
add_library(bmptable_prepare_core STATIC src/prepare/prepare.cpp)
target_include_directories(bmptable_prepare_core PUBLIC src)
target_link_libraries(bmptable_prepare_core PRIVATE bmptable_prepare_options)
# Writing a file whole or not at all, by the platform's replacement: the
# companions' output files.
add_library(bmptable_whole_file STATIC src/prepare/write_bitmap.cpp)
target_link_libraries(bmptable_whole_file PUBLIC bmptable_converter PRIVATE bmptable_prepare_options)

# The decoders: Debian's libpng, libjpeg-turbo, giflib and libnetpbm, and
# stb_image. Where Debian has no binaries of them (Windows, WebAssembly) they
# are built from Debian's source packages (cmake/decoders.cmake).
if(WIN32 OR EMSCRIPTEN)
  include(cmake/decoders.cmake)
  find_path(BMPTABLE_STB_INCLUDE_DIR stb_image.h PATHS /usr/include/stb NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT BMPTABLE_STB_INCLUDE_DIR)
    message(FATAL_ERROR "bmptable-prepare cannot be built: stb_image.h is missing (Debian: libstb-dev)")
  endif()
  set(prepare_decoders bmptable_decoders)
  set(BMPTABLE_NETPBM_INCLUDE_DIR "")
else()
  find_package(PNG QUIET)
  find_package(JPEG QUIET)
  find_package(GIF QUIET)
  find_path(BMPTABLE_STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb)
  find_path(BMPTABLE_NETPBM_INCLUDE_DIR netpbm/pam.h)
  find_library(BMPTABLE_NETPBM_LIBRARY netpbm)
  set(prepare_missing "")
  if(NOT PNG_FOUND)
    list(APPEND prepare_missing libpng-dev)
  endif()
  if(NOT JPEG_FOUND)
    list(APPEND prepare_missing libjpeg62-turbo-dev)
  endif()
  if(NOT GIF_FOUND)
    list(APPEND prepare_missing libgif-dev)
  endif()
  if(NOT BMPTABLE_STB_INCLUDE_DIR)
    list(APPEND prepare_missing libstb-dev)
  endif()
  if(NOT BMPTABLE_NETPBM_INCLUDE_DIR OR NOT BMPTABLE_NETPBM_LIBRARY)
    list(APPEND prepare_missing libnetpbm-dev)
  endif()
  if(prepare_missing)
    # Named again by the release, which needs the program.
    list(JOIN prepare_missing " " BMPTABLE_PREPARE_MISSING)
    message(STATUS "bmptable-prepare is not built: its picture libraries are missing (Debian: ${BMPTABLE_PREPARE_MISSING})")
    set(BMPTABLE_PREPARE_BUILT OFF)
    return()
  endif()
  set(prepare_decoders PNG::PNG JPEG::JPEG GIF::GIF ${BMPTABLE_NETPBM_LIBRARY})
endif()
set(BMPTABLE_PREPARE_BUILT ON)

# Decoding every format into the core's pixels; the fuzzer's too.
add_library(bmptable_prepare_decode STATIC src/prepare/decode.cpp src/prepare/stb_bmp.cpp)
target_include_directories(bmptable_prepare_decode SYSTEM PRIVATE ${BMPTABLE_STB_INCLUDE_DIR}
  ${BMPTABLE_NETPBM_INCLUDE_DIR})
target_link_libraries(bmptable_prepare_decode PUBLIC bmptable_prepare_core
  PRIVATE bmptable_converter bmptable_prepare_options ${prepare_decoders})

# The program; built by Emscripten, it is the page's module (cmake/wasm.cmake).
set(BMPTABLE_PREPARE_PROGRAM_SOURCES src/prepare/main.cpp src/prepare/check.cpp src/prepare/preview.cpp)
if(EMSCRIPTEN)
  return()
endif()
add_executable(bmptable-prepare ${BMPTABLE_PREPARE_PROGRAM_SOURCES})
target_link_libraries(bmptable-prepare PRIVATE bmptable_prepare_decode bmptable_whole_file bmptable_prepare_options)
target_compile_definitions(bmptable-prepare PRIVATE BMPTABLE_VERSION="${PROJECT_VERSION}")
if(NOT WIN32 AND NOT EMSCRIPTEN)
  target_link_options(bmptable-prepare PRIVATE LINKER:--as-needed)
endif()
