# bmptable-prepare's picture libraries built from Debian 12's source packages
# (cmake/debian-sources.cmake) by this build's own compiler, for the systems
# that have no Debian binaries of them: Windows (MinGW-w64), WebAssembly
# (Emscripten) and the statically linked Linux program. Defines
# bmptable_decoders, the static libraries zlib, libpng, libjpeg-turbo, giflib
# and libnetpbm with their headers. They are built in the build folder, once:
# a later build finds them made.
#
# zlib, libpng, giflib and libnetpbm are a handful of C files each, compiled
# here as their own makefiles list them; libjpeg-turbo configures headers of
# its own, so its CMake build runs, with this build's toolchain, as an
# external project. The libraries' own warnings are not this project's: off.

include(${CMAKE_CURRENT_LIST_DIR}/debian-sources.cmake)
include(ExternalProject)
enable_language(C)

set(decoders_dir "${PROJECT_BINARY_DIR}/decoders")
set(decoders_include "${decoders_dir}/include")
file(MAKE_DIRECTORY "${decoders_include}/netpbm")

foreach(library ZLIB LIBPNG LIBJPEG GIFLIB NETPBM)
  list(GET BMPTABLE_DEBIAN_${library} 0 package)
  list(GET BMPTABLE_DEBIAN_${library} 1 version)
  list(GET BMPTABLE_DEBIAN_${library} 2 native)
  bmptable_debian_source(${package} ${version} ${library}_SOURCE)
  bmptable_debian_compare_native(${package} ${version} ${native})
endforeach()

function(decoders_library name source_dir)
  list(TRANSFORM ARGN PREPEND "${source_dir}/")
  add_library(${name} STATIC EXCLUDE_FROM_ALL ${ARGN})
  target_include_directories(${name} PRIVATE "${source_dir}" "${decoders_include}")
  target_compile_options(${name} PRIVATE -w)
  set_target_properties(${name} PROPERTIES C_STANDARD 99 C_EXTENSIONS ON)
endfunction()

# zlib: its zconf.h as the makefile leaves it.
configure_file("${ZLIB_SOURCE}/zconf.h.in" "${decoders_include}/zconf.h" COPYONLY)
configure_file("${ZLIB_SOURCE}/zlib.h" "${decoders_include}/zlib.h" COPYONLY)
decoders_library(bmptable_zlib "${ZLIB_SOURCE}" adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c
  gzread.c gzwrite.c infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c)
if(NOT WIN32)
  target_compile_definitions(bmptable_zlib PRIVATE HAVE_UNISTD_H _LARGEFILE64_SOURCE=1)
endif()

# libpng: the configuration it ships, with no code for particular processors.
configure_file("${LIBPNG_SOURCE}/scripts/pnglibconf.h.prebuilt" "${decoders_include}/pnglibconf.h" COPYONLY)
foreach(header png.h pngconf.h)
  configure_file("${LIBPNG_SOURCE}/${header}" "${decoders_include}/${header}" COPYONLY)
endforeach()
decoders_library(bmptable_png "${LIBPNG_SOURCE}" png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c
  pngrio.c pngrtran.c pngrutil.c pngset.c pngtrans.c pngwio.c pngwrite.c pngwtran.c pngwutil.c)
target_compile_definitions(bmptable_png PRIVATE PNG_ARM_NEON_OPT=0 PNG_POWERPC_VSX_OPT=0 PNG_INTEL_SSE_OPT=0
  PNG_MIPS_MSA_OPT=0)
target_link_libraries(bmptable_png PUBLIC bmptable_zlib)

# giflib: the library's files of its makefile, without the quantizer.
configure_file("${GIFLIB_SOURCE}/gif_lib.h" "${decoders_include}/gif_lib.h" COPYONLY)
decoders_library(bmptable_gif "${GIFLIB_SOURCE}" dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_font.c
  gif_hash.c openbsd-reallocarray.c)

# libnetpbm: pm_config.h made as its makefile makes it, for a system without
# fork (the library's programs' subprocesses are not used) and for the
# target's long; every target here is little-endian.
set(netpbm_lib "${NETPBM_SOURCE}/lib")
file(READ "${NETPBM_SOURCE}/pm_config.in.h" pm_config_in)
file(WRITE "${decoders_dir}/pm_config.h"
  "#ifndef PM_CONFIG_H\n#define PM_CONFIG_H\n#include <inttypes.h>\n#define HAVE_INT64 1\n#define WANT_SSE 0\n"
  "#define HAVE_FORK 0\n#define RGB_DB_PATH \"\"\n${pm_config_in}\n#include <ctype.h>\n"
  "#ifndef LITTLE_ENDIAN\n#define LITTLE_ENDIAN 1234\n#endif\n#ifndef BIG_ENDIAN\n#define BIG_ENDIAN 4321\n#endif\n"
  "#ifndef BYTE_ORDER\n#define BYTE_ORDER LITTLE_ENDIAN\n#endif\n#define BITS_PER_LONG (__SIZEOF_LONG__ * 8)\n#endif\n")
configure_file("${decoders_dir}/pm_config.h" "${decoders_include}/netpbm/pm_config.h" COPYONLY)
file(WRITE "${decoders_dir}/version.h" "#define NETPBM_VERSION \"Netpbm 11.1.0\"\n")
configure_file("${decoders_dir}/version.h" "${decoders_include}/netpbm/version.h" COPYONLY)
file(WRITE "${decoders_dir}/compile.h" "")
configure_file("${decoders_dir}/compile.h" "${decoders_include}/compile.h" COPYONLY)
file(GLOB netpbm_headers "${netpbm_lib}/*.h" "${netpbm_lib}/util/*.h")
file(COPY ${netpbm_headers} DESTINATION "${decoders_include}/netpbm")
decoders_library(bmptable_netpbm "${netpbm_lib}" libpm.c pmfileio.c fileio.c colorname.c libpamd.c
  libpbm1.c libpbm2.c libpbm3.c libpbmfont0.c libpbmfont1.c libpbmfont2.c pbmfontdata0.c pbmfontdata1.c
  pbmfontdata2.c libpgm1.c libpgm2.c libppm1.c libppm2.c libppmcmap.c libppmcolor.c libppmfuzzy.c libppmd.c
  ppmdfont.c standardppmdfont.c path.c libpnm1.c libpnm2.c libpnm3.c libpam.c libpamread.c libpamwrite.c
  libpamn.c libpammap.c libpamcolor.c libsystem_dummy.c util/bitio.c util/filename.c util/io.c
  util/mallocvar.c util/matrix.c util/nsleep.c util/nstring.c util/rand.c util/randsysrand.c
  util/randsysrandom.c util/randmersenne.c util/runlength.c util/shhopt.c util/token.c util/vasprintf.c)
target_include_directories(bmptable_netpbm PRIVATE "${netpbm_lib}/util" "${decoders_include}/netpbm")
target_link_libraries(bmptable_netpbm PRIVATE m)

# libjpeg-turbo, by its own CMake build: the portable code only (its SIMD
# code is assembly for NASM), gives the same pixels as Debian's build.
# Emscripten's checks of the sizes of types fail, so they are given.
set(jpeg_prefix "${decoders_dir}/libjpeg-turbo")
set(jpeg_options -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX=${jpeg_prefix} -DCMAKE_INSTALL_LIBDIR=lib)
set(jpeg_flags -w)
if(BMPTABLE_DIST)
  # The same bytes from any folder, as the rest of the release.
  list(APPEND jpeg_flags "-ffile-prefix-map=${PROJECT_BINARY_DIR}/=")
endif()
list(JOIN jpeg_flags " " jpeg_flags)
list(APPEND jpeg_options "-DCMAKE_C_FLAGS=${jpeg_flags}")
if(CMAKE_TOOLCHAIN_FILE)
  list(APPEND jpeg_options -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE})
endif()
if(EMSCRIPTEN)
  list(APPEND jpeg_options -DSIZE_T=4 -DHAVE_SIZE_T=TRUE -DUNSIGNED_LONG=4 -DHAVE_UNSIGNED_LONG=TRUE)
endif()
ExternalProject_Add(bmptable_libjpeg_build
  SOURCE_DIR "${LIBJPEG_SOURCE}"
  BINARY_DIR "${decoders_dir}/libjpeg-turbo-build"
  CMAKE_ARGS ${jpeg_options}
  BUILD_COMMAND ${CMAKE_COMMAND} --build . --target jpeg-static
  INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${jpeg_prefix}/lib ${jpeg_prefix}/include
    COMMAND ${CMAKE_COMMAND} -E copy libjpeg.a ${jpeg_prefix}/lib/
    COMMAND ${CMAKE_COMMAND} -E copy jconfig.h ${LIBJPEG_SOURCE}/jpeglib.h ${LIBJPEG_SOURCE}/jmorecfg.h
      ${LIBJPEG_SOURCE}/jerror.h ${jpeg_prefix}/include/
  BUILD_BYPRODUCTS "${jpeg_prefix}/lib/libjpeg.a"
  EXCLUDE_FROM_ALL ON)
file(MAKE_DIRECTORY "${jpeg_prefix}/include")
add_library(bmptable_jpeg STATIC IMPORTED)
set_target_properties(bmptable_jpeg PROPERTIES IMPORTED_LOCATION "${jpeg_prefix}/lib/libjpeg.a"
  INTERFACE_INCLUDE_DIRECTORIES "${jpeg_prefix}/include")
add_dependencies(bmptable_jpeg bmptable_libjpeg_build)

# The formats among WebP, TIFF, SVG and XPM whose libraries are built here
# (cmake/prepare.cmake's bmptable_add_decode): none yet.
set(BMPTABLE_DECODERS_FORMATS "")

add_library(bmptable_decoders INTERFACE)
target_include_directories(bmptable_decoders SYSTEM INTERFACE "${decoders_include}")
target_link_libraries(bmptable_decoders INTERFACE bmptable_png bmptable_jpeg bmptable_gif bmptable_netpbm
  bmptable_zlib)
