# Installing bmptable like any Unix tool, and making Debian packages of it:
#   cmake --install build --prefix DIR     DIR/bin/bmptable, DIR/share/man/man1/bmptable.1,
#                                          DIR/share/bash-completion/completions/bmptable,
#                                          DIR/share/doc/bmptable/{copyright,changelog},
#                                          the same for bmptable-prepare when the build made it
#   cd build && cpack -G DEB               bmptable_VERSION_ARCH.deb and, when it is built,
#                                          bmptable-prepare_VERSION_ARCH.deb: the same files
#                                          under /usr, manual pages and changelogs gzipped
#
# Each program is an install component of its own name, and each component
# a package: bmptable needs the C library alone, and only bmptable-prepare
# pulls in the picture libraries.

include(GNUInstallDirs)

# Who the Debian package names as its maintainer, and who signs its changelog.
set(BMPTABLE_PACKAGE_MAINTAINER "bmptable maintainers <maintainers@bmptable.invalid>"
  CACHE STRING "The Debian package's maintainer: a name and an address")

# The manual page carries the project's version and the date of the build
# (of SOURCE_DATE_EPOCH when that is set).
string(TIMESTAMP BMPTABLE_MANUAL_DATE "%Y-%m-%d" UTC)
set(BMPTABLE_MANUAL_PAGE "${PROJECT_BINARY_DIR}/man/bmptable.1")
configure_file(man/bmptable.1.in "${BMPTABLE_MANUAL_PAGE}" @ONLY)

# The copyright file in the machine-readable Debian format, its licence
# text that of LICENSE: each line indented, an empty line written as " .".
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" licence)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")
string(FIND "${licence}" "Permission" terms_start)
string(SUBSTRING "${licence}" ${terms_start} -1 licence_terms)
string(STRIP "${licence_terms}" licence_terms)
string(REPLACE "\n\n" "\n.\n" licence_terms "${licence_terms}")
string(REPLACE "\n" "\n " BMPTABLE_LICENCE_TERMS " ${licence_terms}")
set(BMPTABLE_COPYRIGHT "${PROJECT_BINARY_DIR}/doc/copyright")
configure_file(cmake/copyright.in "${BMPTABLE_COPYRIGHT}" @ONLY)
set(BMPTABLE_CHANGELOG "${PROJECT_BINARY_DIR}/doc/changelog")
configure_file(cmake/changelog.in "${BMPTABLE_CHANGELOG}" @ONLY)

# A program, its manual page and its completion, in the install component
# COMPONENT (the program's own name by default), and the documents a Debian
# package carries in that component's folder. With OPTIONAL, all of them only
# when the program was built.
function(install_program program manual_page)
  cmake_parse_arguments(PARSE_ARGV 2 install "OPTIONAL" "COMPONENT" "")
  if(NOT install_COMPONENT)
    set(install_COMPONENT ${program})
  endif()
  set(files
    "${CMAKE_INSTALL_MANDIR}/man1" "${manual_page}"
    "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" "${PROJECT_SOURCE_DIR}/completion/${program}"
    "${CMAKE_INSTALL_DATADIR}/doc/${install_COMPONENT}" "${BMPTABLE_COPYRIGHT}"
    "${CMAKE_INSTALL_DATADIR}/doc/${install_COMPONENT}" "${BMPTABLE_CHANGELOG}")
  if(NOT install_OPTIONAL)
    install(TARGETS ${program} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT ${install_COMPONENT})
    while(files)
      list(POP_FRONT files destination file)
      install(FILES "${file}" DESTINATION "${destination}" COMPONENT ${install_COMPONENT})
    endwhile()
    return()
  endif()
  install(TARGETS ${program} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT ${install_COMPONENT} OPTIONAL)
  set(code "if(EXISTS \"$<TARGET_FILE:${program}>\")\n")
  while(files)
    list(POP_FRONT files destination file)
    string(APPEND code "  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${destination}\" TYPE FILE FILES \"${file}\")\n")
  endwhile()
  string(APPEND code "endif()")
  install(CODE "${code}" COMPONENT ${install_COMPONENT})
endfunction()

install_program(bmptable "${BMPTABLE_MANUAL_PAGE}")
set(BMPTABLE_PREPARE_MANUAL_PAGE "${PROJECT_BINARY_DIR}/man/bmptable-prepare.1")
configure_file(man/bmptable-prepare.1.in "${BMPTABLE_PREPARE_MANUAL_PAGE}" @ONLY)
set(BMPTABLE_FINISH_MANUAL_PAGE "${PROJECT_BINARY_DIR}/man/bmptable-finish.1")
configure_file(man/bmptable-finish.1.in "${BMPTABLE_FINISH_MANUAL_PAGE}" @ONLY)
# The companions are installed when they were built: a build of bmptable
# alone (the README's first command) installs bmptable alone. bmptable-finish
# and the CMake package, which runs all three programs from a build
# (find_package(bmptable)), go with bmptable-prepare: they need the C++
# library, which bmptable does not.
if(TARGET bmptable-prepare)
  install_program(bmptable-prepare "${BMPTABLE_PREPARE_MANUAL_PAGE}" OPTIONAL)
endif()
if(TARGET bmptable-finish)
  install_program(bmptable-finish "${BMPTABLE_FINISH_MANUAL_PAGE}" OPTIONAL COMPONENT bmptable-prepare)
  include(CMakePackageConfigHelpers)
  set(BMPTABLE_CMAKE_DIR lib/cmake/bmptable)
  write_basic_package_version_file("${PROJECT_BINARY_DIR}/bmptableConfigVersion.cmake" COMPATIBILITY SameMajorVersion)
  install(FILES cmake/bmptableConfig.cmake cmake/bmptable-table.cmake "${PROJECT_BINARY_DIR}/bmptableConfigVersion.cmake"
    DESTINATION "${BMPTABLE_CMAKE_DIR}" COMPONENT bmptable-prepare)
endif()

if(BUILD_TESTING)
  add_test(NAME finish_manual_page_lint COMMAND sh "${PROJECT_SOURCE_DIR}/man/lint" "${BMPTABLE_FINISH_MANUAL_PAGE}")
  set_tests_properties(finish_manual_page_lint PROPERTIES SKIP_RETURN_CODE 77 LABELS documents)
  add_test(NAME manual_page_lint COMMAND sh "${PROJECT_SOURCE_DIR}/man/lint" "${BMPTABLE_MANUAL_PAGE}")
  add_test(NAME prepare_manual_page_lint
    COMMAND sh "${PROJECT_SOURCE_DIR}/man/lint" "${BMPTABLE_PREPARE_MANUAL_PAGE}")
  set_tests_properties(manual_page_lint prepare_manual_page_lint PROPERTIES SKIP_RETURN_CODE 77 LABELS documents)
  # The example's counts in the README and the manual page, against the
  # program built here (which a cross build cannot run).
  if(NOT CMAKE_CROSSCOMPILING)
    add_test(NAME document_figures COMMAND sh "${PROJECT_SOURCE_DIR}/tests/document_figures_test.sh"
      "$<TARGET_FILE:bmptable>" "${PROJECT_SOURCE_DIR}")
    set_tests_properties(document_figures PROPERTIES LABELS documents)
  endif()
  find_program(BMPTABLE_BASH bash)
  if(BMPTABLE_BASH)
    add_test(NAME bash_completion
      COMMAND "${BMPTABLE_BASH}" "${PROJECT_SOURCE_DIR}/tests/completion_test.sh"
              "${PROJECT_SOURCE_DIR}/completion/bmptable")
    add_test(NAME prepare_bash_completion
      COMMAND "${BMPTABLE_BASH}" "${PROJECT_SOURCE_DIR}/tests/prepare_completion_test.sh"
              "${PROJECT_SOURCE_DIR}/completion/bmptable-prepare")
    add_test(NAME finish_bash_completion
      COMMAND "${BMPTABLE_BASH}" "${PROJECT_SOURCE_DIR}/tests/finish_completion_test.sh"
              "${PROJECT_SOURCE_DIR}/completion/bmptable-finish")
    set_tests_properties(bash_completion prepare_bash_completion finish_bash_completion PROPERTIES LABELS documents)
  else()
    message(STATUS "bash not found: the completion test is left out")
  endif()
endif()

set(CPACK_PACKAGE_NAME bmptable)
set(CPACK_PACKAGE_VENDOR "the bmptable authors")
set(CPACK_PACKAGE_CONTACT "${BMPTABLE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BMPTABLE_PACKAGE_MAINTAINER}")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_BMPTABLE-PREPARE_PACKAGE_SOURCE bmptable)
set(CPACK_DEBIAN_BMPTABLE_PACKAGE_NAME bmptable)
set(CPACK_DEBIAN_BMPTABLE-PREPARE_PACKAGE_NAME bmptable-prepare)
# Each description is its summary line, then one paragraph in lines short
# enough for the package's control file.
string(CONCAT CPACK_DEBIAN_BMPTABLE_DESCRIPTION
  "turn a 256x256 black-and-white bitmap into a C table of points\n"
  "bmptable reads BASE.BMP, a 256x256, 1-bit, uncompressed Windows bitmap,\n"
  "prints a short report of its header and writes BASE.C, a C initialiser\n"
  "table with the (x, y) coordinates of every pixel of colour index 0, one\n"
  "entry per line. Its messages and the note in the generated file are\n"
  "Japanese, in Shift-JIS, with CR LF line ends, as on the MS-DOS system the\n"
  "program was first made for.")
string(CONCAT CPACK_DEBIAN_BMPTABLE-PREPARE_DESCRIPTION
  "make the 256x256 1-bit bitmap bmptable reads from any picture\n"
  "bmptable-prepare turns a PNG, JPEG, GIF, BMP, ICO, CUR, Netpbm, WebP, TIFF,\n"
  "SVG or XPM picture into BASE.BMP, the bitmap bmptable converts into a C\n"
  "table: threshold, invert, dither, scaling and placement, transparency as\n"
  "white paper. With --check it explains what bmptable will make of a bitmap\n"
  "you already have.\n"
  ".\n"
  "bmptable-finish makes the table bmptable writes a C file that compiles as\n"
  "it is, and the CMake package (find_package(bmptable)) makes a picture of a\n"
  "source tree a compiled table at build time.")
# The companion is of use with the converter; the converter needs no more.
set(CPACK_DEBIAN_BMPTABLE_PACKAGE_SUGGESTS bmptable-prepare)
set(CPACK_DEBIAN_BMPTABLE-PREPARE_PACKAGE_RECOMMENDS bmptable)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/compress-docs.cmake")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps (Debian: dpkg-dev) reads the libraries each package's
# binary needs; without it, those named here. Neither sees the libraries
# bmptable-prepare loads when a JPEG, a GIF, a Netpbm picture, a TIFF, a
# WebP, an SVG or an XPM needs them (src/decode/loaded_library.h), named
# here at the versions their symbols files give for the functions it calls
# (libnetpbm has none: its shlibs file's; libXpm has neither: any version).
string(CONCAT prepare_loaded_depends
  "libjpeg62-turbo (>= 1.3.1), libgif7 (>= 5.1), libnetpbm11 (>= 2:11.01.00), "
  "libtiff6 (>= 4.5.0~rc1), libwebp7 (>= 1.2.4), libwebpdemux2 (>= 1.2.4), libxpm4, "
  "librsvg2-2 (>= 2.52.5), libcairo2 (>= 1.2.4), libglib2.0-0 (>= 2.12.0), libpango-1.0-0 (>= 1.14.0)")
find_program(BMPTABLE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(BMPTABLE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_BMPTABLE-PREPARE_PACKAGE_DEPENDS "${prepare_loaded_depends}")
else()
  set(CPACK_DEBIAN_BMPTABLE_PACKAGE_DEPENDS "libc6")
  set(CPACK_DEBIAN_BMPTABLE-PREPARE_PACKAGE_DEPENDS
    "libc6, libstdc++6, libgcc-s1, libpng16-16, ${prepare_loaded_depends}")
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR DEB)
endif()
include(CPack)
