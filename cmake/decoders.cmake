# bmptable-prepare's picture libraries built from Debian 12's source packages
# (cmake/debian-sources.cmake) by this build's own compiler, for the systems
# that have no Debian binaries of them: Windows (MinGW-w64), WebAssembly
# (Emscripten) and the statically linked Linux program. Defines
# bmptable_decoders, the static libraries zlib, libpng, libjpeg-turbo, giflib,
# libnetpbm, libwebp and libtiff with their headers. They are built in the
# build folder, once: a later build finds them made.
#
# zlib, libpng, giflib, libnetpbm, libwebp and libtiff are C files compiled
# here as their own makefiles list them; libjpeg-turbo configures headers of
# its own, so its CMake build runs, with this build's toolchain, as an
# external project. The libraries' own warnings are not this project's: off.

include(${CMAKE_CURRENT_LIST_DIR}/debian-sources.cmake)
include(ExternalProject)
enable_language(C)

set(decoders_dir "${PROJECT_BINARY_DIR}/decoders")
set(decoders_include "${decoders_dir}/include")
file(MAKE_DIRECTORY "${decoders_include}/netpbm")

foreach(library ZLIB LIBPNG LIBJPEG GIFLIB NETPBM WEBP TIFF)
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

# libpng: the configuration it ships; on x86-64 with its SSE2 code for
# undoing the row filters (intel/), which gives the same rows in about half
# the time of the portable code on a large photograph, whose rows are mostly
# Paeth-filtered; elsewhere with no code for particular processors.
configure_file("${LIBPNG_SOURCE}/scripts/pnglibconf.h.prebuilt" "${decoders_include}/pnglibconf.h" COPYONLY)
foreach(header png.h pngconf.h)
  configure_file("${LIBPNG_SOURCE}/${header}" "${decoders_include}/${header}" COPYONLY)
endforeach()
set(png_sources png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c pngrio.c pngrtran.c pngrutil.c pngset.c
  pngtrans.c pngwio.c pngwrite.c pngwtran.c pngwutil.c)
set(png_sse OFF)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(png_sse ON)
  list(APPEND png_sources intel/intel_init.c intel/filter_sse2_intrinsics.c)
endif()
decoders_library(bmptable_png "${LIBPNG_SOURCE}" ${png_sources})
target_compile_definitions(bmptable_png PRIVATE PNG_ARM_NEON_OPT=0 PNG_POWERPC_VSX_OPT=0 PNG_MIPS_MSA_OPT=0
  $<IF:$<BOOL:${png_sse}>,PNG_INTEL_SSE_OPT=1,PNG_INTEL_SSE_OPT=0>)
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
if(EMSCRIPTEN)
  # As this build's own code: memory cleared and copied by WebAssembly's
  # bulk instructions (CMakeLists.txt).
  list(APPEND jpeg_flags -mbulk-memory)
endif()
list(JOIN jpeg_flags " " jpeg_flags)
list(APPEND jpeg_options "-DCMAKE_C_FLAGS=${jpeg_flags}")
if(CMAKE_TOOLCHAIN_FILE)
  list(APPEND jpeg_options -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE})
endif()
if(EMSCRIPTEN)
  list(APPEND jpeg_options -DSIZE_T=4 -DHAVE_SIZE_T=TRUE -DUNSIGNED_LONG=4 -DHAVE_UNSIGNED_LONG=TRUE)
  # WebAssembly, like x32, has 32-bit pointers and 64-bit registers: its
  # Huffman decoder is given the 64-bit bit buffer the source gives x32,
  # where the source picks it (jdhuff.h, jdhuff.c), for a tenth less time
  # on a large JPEG. The bits read, and so the pixels, are the same.
  set(x32 "defined(__x86_64__) && defined(__ILP32__)")
  foreach(file jdhuff.h jdhuff.c)
    file(READ "${LIBJPEG_SOURCE}/${file}" text)
    string(FIND "${text}" "${x32}" at)
    if(at LESS 0)
      message(FATAL_ERROR "${LIBJPEG_SOURCE}/${file} no longer picks its bit buffer by \"${x32}\"")
    endif()
    string(FIND "${text}" "__wasm__" done)
    if(done LESS 0)
      string(REPLACE "${x32}" "((${x32}) || defined(__wasm__))" text "${text}")
      file(WRITE "${LIBJPEG_SOURCE}/${file}" "${text}")
    endif()
  endforeach()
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

# libwebp: the decoder and the demuxer of its makefiles, without threads.
# The processor-specific files compile to nothing where the target lacks
# their instructions (SSE2 is x86-64's own); the SSE4.1 ones, which Debian
# compiles with -msse4.1 and picks at run time, are left to their SSE2 and
# C forms, which give the same pixels.
set(webp_src "${WEBP_SOURCE}/src")
file(MAKE_DIRECTORY "${decoders_include}/webp")
foreach(header decode.h demux.h mux_types.h types.h)
  configure_file("${webp_src}/webp/${header}" "${decoders_include}/webp/${header}" COPYONLY)
endforeach()
decoders_library(bmptable_webp "${webp_src}" dec/alpha_dec.c dec/buffer_dec.c dec/frame_dec.c dec/idec_dec.c
  dec/io_dec.c dec/quant_dec.c dec/tree_dec.c dec/vp8_dec.c dec/vp8l_dec.c dec/webp_dec.c demux/anim_decode.c
  demux/demux.c dsp/alpha_processing.c dsp/cpu.c dsp/dec.c dsp/dec_clip_tables.c dsp/filters.c dsp/lossless.c
  dsp/rescaler.c dsp/upsampling.c dsp/yuv.c dsp/alpha_processing_sse2.c dsp/dec_sse2.c dsp/filters_sse2.c
  dsp/lossless_sse2.c dsp/rescaler_sse2.c dsp/upsampling_sse2.c dsp/yuv_sse2.c utils/bit_reader_utils.c
  utils/color_cache_utils.c utils/filters_utils.c utils/huffman_utils.c utils/quant_levels_dec_utils.c
  utils/rescaler_utils.c utils/random_utils.c utils/thread_utils.c utils/utils.c)
target_include_directories(bmptable_webp PRIVATE "${WEBP_SOURCE}")

# libtiff: its tiffconf.h written here as Debian's libtiff-dev has it, and
# a tif_config.h for the target, with the codecs that need no other library
# (CCITT fax, PackBits, LZW, ThunderScan, NeXT, LogLuv), deflate by zlib and
# JPEG by the libjpeg-turbo above. Left out, against Debian's build: Old JPEG, PixarLog,
# JBIG, LERC, LZMA, Zstandard, WebP inside TIFF and libdeflate (zlib
# inflates the same bytes).
set(tiff_lib "${TIFF_SOURCE}/libtiff")
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(tiff_ssize int64_t)
else()
  set(tiff_ssize int32_t)
endif()
set(tiff_codecs CCITT JPEG LOGLUV LZW NEXT PACKBITS THUNDER ZIP)
list(TRANSFORM tiff_codecs REPLACE "(.+)" "#define \\1_SUPPORT 1\n" OUTPUT_VARIABLE tiff_codec_lines)
list(JOIN tiff_codec_lines "" tiff_codec_lines)
file(WRITE "${decoders_dir}/tiffconf.h"
  "#ifndef _TIFFCONF_\n#define _TIFFCONF_\n#include <stddef.h>\n#include <stdint.h>\n#include <inttypes.h>\n"
  "#define TIFF_SSIZE_T ${tiff_ssize}\n#define HAVE_IEEEFP 1\n#define HOST_FILLORDER FILLORDER_LSB2MSB\n"
  "#define HOST_BIGENDIAN 0\n${tiff_codec_lines}#define STRIPCHOP_DEFAULT TIFF_STRIPCHOP\n#define SUBIFD_SUPPORT 1\n"
  "#define DEFAULT_EXTRASAMPLE_AS_ALPHA 1\n#define CHECK_JPEG_YCBCR_SUBSAMPLING 1\n#define MDI_SUPPORT 1\n"
  "#define COLORIMETRY_SUPPORT\n#define YCBCR_SUPPORT\n#define CMYK_SUPPORT\n#define ICC_SUPPORT\n"
  "#define PHOTOSHOP_SUPPORT\n#define IPTC_SUPPORT\n#endif\n")
set(tiff_system "#define HAVE_UNISTD_H 1\n#define HAVE_FCNTL_H 1\n")
set(tiff_io tif_unix.c)
if(WIN32)
  string(APPEND tiff_system "#define HAVE_IO_H 1\n#define HAVE_SETMODE 1\n#define USE_WIN32_FILEIO 1\n")
  set(tiff_io tif_win32.c)
endif()
file(WRITE "${decoders_dir}/tif_config.h"
  "#include \"tiffconf.h\"\n${tiff_system}#define HAVE_ASSERT_H 1\n#define HAVE_SYS_TYPES_H 1\n"
  "#define SIZEOF_SIZE_T ${CMAKE_SIZEOF_VOID_P}\n"
  "#define STRIP_SIZE_DEFAULT 8192\n#define TIFF_MAX_DIR_COUNT 1048576\n#define PACKAGE \"LibTIFF Software\"\n"
  "#define PACKAGE_VERSION \"4.5.0\"\n#define VERSION \"4.5.0\"\n"
  "#if SIZEOF_SIZE_T == 8\n#define TIFF_SSIZE_FORMAT PRId64\n#else\n#define TIFF_SSIZE_FORMAT PRId32\n#endif\n"
  "#if !defined(__MINGW32__)\n#define TIFF_SIZE_FORMAT \"zu\"\n#elif SIZEOF_SIZE_T == 8\n"
  "#define TIFF_SIZE_FORMAT PRIu64\n#else\n#define TIFF_SIZE_FORMAT PRIu32\n#endif\n")
configure_file("${decoders_dir}/tiffconf.h" "${decoders_include}/tiffconf.h" COPYONLY)
foreach(header tiff.h tiffio.h tiffvers.h)
  configure_file("${tiff_lib}/${header}" "${decoders_include}/${header}" COPYONLY)
endforeach()
decoders_library(bmptable_tiff "${tiff_lib}" tif_aux.c tif_close.c tif_codec.c tif_color.c tif_compress.c
  tif_dir.c tif_dirinfo.c tif_dirread.c tif_dirwrite.c tif_dumpmode.c tif_error.c tif_extension.c tif_fax3.c
  tif_fax3sm.c tif_flush.c tif_getimage.c tif_hash_set.c tif_jpeg.c tif_luv.c tif_lzw.c tif_next.c tif_open.c
  tif_packbits.c tif_predict.c tif_print.c tif_read.c tif_strip.c tif_swab.c tif_thunder.c tif_tile.c
  tif_version.c tif_warning.c tif_write.c tif_zip.c ${tiff_io})
target_include_directories(bmptable_tiff BEFORE PRIVATE "${decoders_dir}")
target_link_libraries(bmptable_tiff PUBLIC bmptable_jpeg bmptable_zlib)
add_dependencies(bmptable_tiff bmptable_libjpeg_build)
if(NOT WIN32)
  target_link_libraries(bmptable_tiff PRIVATE m)
endif()

# The formats among WebP, TIFF, SVG and XPM whose libraries are built here
# (cmake/prepare.cmake's bmptable_add_decode).
set(BMPTABLE_DECODERS_FORMATS webp tiff)

add_library(bmptable_decoders INTERFACE)
target_include_directories(bmptable_decoders SYSTEM INTERFACE "${decoders_include}")
target_link_libraries(bmptable_decoders INTERFACE bmptable_png bmptable_webp bmptable_tiff bmptable_jpeg
  bmptable_gif bmptable_netpbm bmptable_zlib)
