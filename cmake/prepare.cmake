# bmptable-prepare, the companion that makes BASE.BMP from any picture and
# explains a bitmap with --check. It reads the headers with the converter's
# own header stage, so the two programs never disagree about a bitmap. Its
# code has the hardening and strict warnings of bmptable's
# (bmptable_checked_options), with exceptions and the whole C++ library.

# The preparation itself, from decoded pixels to the bitmap's bytes: no I/O,
# the same code in the program and, built by Emscripten, on the web page.
add_library(bmptable_prepare_core STATIC src/prepare/prepare.cpp src/prepare/dither.cpp src/prepare/orient.cpp
  src/prepare/advice.cpp src/prepare/quote.cpp
  src/decode/file_type.cpp)
target_include_directories(bmptable_prepare_core PUBLIC src)
target_link_libraries(bmptable_prepare_core PRIVATE bmptable_checked_options)

# The program that writes the web page's facts.js from the code's constants
# (run by cmake/wasm.cmake; built everywhere, so that every build checks it).
add_executable(bmptable_page_facts src/prepare/page_facts.cpp)
target_link_libraries(bmptable_page_facts PRIVATE bmptable_prepare_core bmptable_checked_options)
# Writing a file whole or not at all, by the platform's replacement: the
# companions' output files.
add_library(bmptable_whole_file STATIC src/prepare/write_bitmap.cpp)
target_link_libraries(bmptable_whole_file PUBLIC bmptable_converter PRIVATE bmptable_checked_options)

# bmptable_add_decode(NAME [LINKED] [FORMATS format...] LIBRARIES library...):
# the library NAME that decodes every format into the core's pixels, by the
# picture libraries given. PNG, JPEG, GIF, the Netpbm formats and the
# program's own BMP, ICO and CUR are always read; WebP, TIFF, SVG and XPM
# (webp, tiff, svg, xpm) only when named in FORMATS, and a file of another
# is refused with a command that converts it. What is read is said to the
# code that uses NAME (BMPTABLE_READS_WEBP and the like), --help included.
# The libraries of every format but PNG are loaded when a file needs them
# (src/decode/loaded_library.h), or, with LINKED, among LIBRARIES.
function(bmptable_add_decode name)
  cmake_parse_arguments(PARSE_ARGV 1 decode "LINKED" "" "FORMATS;LIBRARIES")
  set(sources src/decode/decode.cpp src/decode/png.cpp src/decode/jpeg.cpp src/decode/gif.cpp src/decode/bmp.cpp
    src/decode/ico.cpp src/decode/netpbm.cpp src/bitmap/info_header.cpp)
  set(reads "")
  foreach(format IN ITEMS webp tiff svg xpm)
    string(TOUPPER ${format} upper)
    if(format IN_LIST decode_FORMATS)
      list(APPEND sources src/decode/${format}.cpp)
      list(APPEND reads BMPTABLE_READS_${upper}=1)
    else()
      list(APPEND reads BMPTABLE_READS_${upper}=0)
    endif()
  endforeach()
  add_library(${name} STATIC ${sources})
  target_compile_definitions(${name} PUBLIC ${reads})
  if(decode_LINKED)
    target_compile_definitions(${name} PRIVATE BMPTABLE_LIBRARIES_LINKED=1)
  endif()
  target_link_libraries(${name} PUBLIC bmptable_prepare_core PRIVATE bmptable_converter bmptable_checked_options ${decode_LIBRARIES})
endfunction()

# The program's own files; built by Emscripten, it is the page's module
# (cmake/wasm.cmake).
set(BMPTABLE_PREPARE_PROGRAM_SOURCES src/prepare/main.cpp src/check/check.cpp src/prepare/preview.cpp)

# Where Debian has no binaries of the picture libraries (Windows,
# WebAssembly), they are built from Debian's source packages
# (cmake/decoders.cmake), with the formats among WebP, TIFF, SVG and XPM
# whose libraries it builds (BMPTABLE_DECODERS_FORMATS).
if(WIN32 OR EMSCRIPTEN)
  include(cmake/decoders.cmake)
  bmptable_add_decode(bmptable_prepare_decode LINKED FORMATS ${BMPTABLE_DECODERS_FORMATS} LIBRARIES bmptable_decoders)
  set(BMPTABLE_PREPARE_BUILT ON)
  if(EMSCRIPTEN)
    return()
  endif()
else()

# The decoders, from Debian: libpng, libjpeg-turbo, giflib, libnetpbm,
# libwebp, libtiff, librsvg (with cairo), libXpm, and Pango's colour names
# for XPM; BMP, ICO and CUR are read by the program's own reader.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(BMPTABLE_WEBP QUIET IMPORTED_TARGET libwebp libwebpdemux)
  pkg_check_modules(BMPTABLE_TIFF QUIET IMPORTED_TARGET libtiff-4>=4.5)
  pkg_check_modules(BMPTABLE_RSVG QUIET IMPORTED_TARGET librsvg-2.0>=2.52 cairo)
  pkg_check_modules(BMPTABLE_XPM QUIET IMPORTED_TARGET xpm)
  pkg_check_modules(BMPTABLE_PANGO QUIET IMPORTED_TARGET pango)
endif()
find_package(PNG QUIET)
find_package(JPEG QUIET)
find_package(GIF QUIET)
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
if(NOT BMPTABLE_NETPBM_INCLUDE_DIR OR NOT BMPTABLE_NETPBM_LIBRARY)
  list(APPEND prepare_missing libnetpbm-dev)
endif()
foreach(library IN ITEMS "WEBP;libwebp-dev" "TIFF;libtiff-dev" "RSVG;librsvg2-dev" "XPM;libxpm-dev"
                         "PANGO;libpango1.0-dev")
  list(GET library 0 prefix)
  list(GET library 1 package)
  if(NOT BMPTABLE_${prefix}_FOUND)
    list(APPEND prepare_missing ${package})
  endif()
endforeach()
if(NOT PkgConfig_FOUND)
  list(APPEND prepare_missing pkgconf)
endif()
if(prepare_missing)
  # Named again by the release, which needs the program.
  list(JOIN prepare_missing " " BMPTABLE_PREPARE_MISSING)
  message(STATUS "bmptable-prepare is not built: its picture libraries are missing (Debian: ${BMPTABLE_PREPARE_MISSING})")
  set(BMPTABLE_PREPARE_BUILT OFF)
  return()
endif()
set(BMPTABLE_PREPARE_BUILT ON)

# Decoding every format into the core's pixels; the fuzzer's too. Only
# libpng, which the commonest pictures need, is linked; libjpeg, giflib,
# libnetpbm, libwebp, libtiff, librsvg (with cairo and GLib), libXpm and
# Pango are loaded when a file needs them (src/decode/loaded_library.h):
# their headers only.
bmptable_add_decode(bmptable_prepare_decode FORMATS webp tiff svg xpm LIBRARIES PNG::PNG ${CMAKE_DL_LIBS})
foreach(prefix IN ITEMS WEBP TIFF RSVG XPM PANGO)
  target_include_directories(bmptable_prepare_decode SYSTEM PRIVATE ${BMPTABLE_${prefix}_INCLUDE_DIRS})
  target_compile_options(bmptable_prepare_decode PRIVATE ${BMPTABLE_${prefix}_CFLAGS_OTHER})
endforeach()
target_include_directories(bmptable_prepare_decode SYSTEM PRIVATE ${JPEG_INCLUDE_DIRS} ${GIF_INCLUDE_DIRS}
  ${BMPTABLE_NETPBM_INCLUDE_DIR})
endif()

add_executable(bmptable-prepare ${BMPTABLE_PREPARE_PROGRAM_SOURCES})
target_link_libraries(bmptable-prepare PRIVATE bmptable_prepare_decode bmptable_whole_file bmptable_checked_options)
target_compile_definitions(bmptable-prepare PRIVATE BMPTABLE_VERSION="${PROJECT_VERSION}")
if(NOT WIN32)
  target_link_options(bmptable-prepare PRIVATE LINKER:--as-needed)
endif()
# The C++ library first among the libraries the loader binds at start,
# then the C library, so that the loader's search for each of their
# symbols, most of all the C++ library's thousands of its own, stops there
# rather than after libpng's and zlib's tables: a seventh of the loader's
# time. No symbol is defined twice among them (libm's stay before libc's),
# so every symbol binds where it did. bench/'s floor of the Debian build is
# linked so too.
add_library(bmptable_prepare_load_order INTERFACE)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  target_link_options(bmptable_prepare_load_order INTERFACE
    "LINKER:--push-state,--no-as-needed,-lstdc++,-lm,-lc,--pop-state")
endif()
target_link_libraries(bmptable-prepare PRIVATE bmptable_prepare_load_order)
