# Installing bmptable like any Unix tool, and making a Debian package of it:
#   cmake --install build --prefix DIR     DIR/bin/bmptable, DIR/share/man/man1/bmptable.1,
#                                          DIR/share/bash-completion/completions/bmptable,
#                                          the same three for bmptable-prepare when it is built,
#                                          DIR/share/doc/bmptable/{copyright,changelog}
#   cd build && cpack -G DEB               bmptable_VERSION_ARCH.deb, the same files under
#                                          /usr, the manual page and the changelog gzipped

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

install(TARGETS bmptable EXPORT bmptableTargets RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${BMPTABLE_MANUAL_PAGE}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES completion/bmptable DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions")
install(FILES "${BMPTABLE_COPYRIGHT}" "${BMPTABLE_CHANGELOG}" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# bmptable-prepare beside it, with its own manual page and completion.
set(BMPTABLE_PREPARE_MANUAL_PAGE "${PROJECT_BINARY_DIR}/man/bmptable-prepare.1")
configure_file(man/bmptable-prepare.1.in "${BMPTABLE_PREPARE_MANUAL_PAGE}" @ONLY)
if(BMPTABLE_PREPARE_BUILT)
  install(TARGETS bmptable-prepare EXPORT bmptableTargets RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  install(FILES "${BMPTABLE_PREPARE_MANUAL_PAGE}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  install(FILES completion/bmptable-prepare DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions")
endif()

# bmptable-finish, with its manual page and completion, and the CMake
# package that runs the three programs from a build: find_package(bmptable).
set(BMPTABLE_FINISH_MANUAL_PAGE "${PROJECT_BINARY_DIR}/man/bmptable-finish.1")
configure_file(man/bmptable-finish.1.in "${BMPTABLE_FINISH_MANUAL_PAGE}" @ONLY)
if(TARGET bmptable-finish)
  install(TARGETS bmptable-finish EXPORT bmptableTargets RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  install(FILES "${BMPTABLE_FINISH_MANUAL_PAGE}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  install(FILES completion/bmptable-finish DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions")
  include(CMakePackageConfigHelpers)
  set(BMPTABLE_CMAKE_DIR lib/cmake/bmptable)
  write_basic_package_version_file("${PROJECT_BINARY_DIR}/bmptableConfigVersion.cmake" COMPATIBILITY SameMajorVersion)
  install(EXPORT bmptableTargets NAMESPACE bmptable:: DESTINATION "${BMPTABLE_CMAKE_DIR}")
  install(FILES cmake/bmptableConfig.cmake cmake/bmptable-table.cmake "${PROJECT_BINARY_DIR}/bmptableConfigVersion.cmake"
    DESTINATION "${BMPTABLE_CMAKE_DIR}")
endif()

if(BUILD_TESTING)
  add_test(NAME finish_manual_page_lint COMMAND sh "${PROJECT_SOURCE_DIR}/man/lint" "${BMPTABLE_FINISH_MANUAL_PAGE}")
  set_tests_properties(finish_manual_page_lint PROPERTIES SKIP_RETURN_CODE 77 LABELS documents)
  add_test(NAME manual_page_lint COMMAND sh "${PROJECT_SOURCE_DIR}/man/lint" "${BMPTABLE_MANUAL_PAGE}")
  add_test(NAME prepare_manual_page_lint
    COMMAND sh "${PROJECT_SOURCE_DIR}/man/lint" "${BMPTABLE_PREPARE_MANUAL_PAGE}")
  set_tests_properties(manual_page_lint prepare_manual_page_lint PROPERTIES SKIP_RETURN_CODE 77 LABELS documents)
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
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn a 256x256 black-and-white bitmap into a C table of points")
if(BMPTABLE_PREPARE_BUILT)
  set(prepare_description
    "\n.\n"
    "bmptable-prepare, beside it, turns a PNG, JPEG, GIF, BMP or Netpbm\n"
    "picture into the bitmap bmptable reads: threshold, invert, dither,\n"
    "scaling and placement, transparency as white paper.")
endif()
# One paragraph in lines short enough for the package's control file.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "bmptable reads BASE.BMP, a 256x256, 1-bit, uncompressed Windows bitmap,\n"
  "prints a short report of its header and writes BASE.C, a C initialiser\n"
  "table with the (x, y) coordinates of every pixel of colour index 0, one\n"
  "entry per line. Its messages and the note in the generated file are\n"
  "Japanese, in Shift-JIS, with CR LF line ends, as on the MS-DOS system the\n"
  "program was first made for.\n"
  ".\n"
  "bmptable-finish makes that table a C file that compiles as it is, and the\n"
  "CMake package (find_package(bmptable)) makes a picture of a source tree a\n"
  "compiled table at build time."
  ${prepare_description})
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/compress-docs.cmake")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps (Debian: dpkg-dev) reads the libraries the binaries need
# (bmptable-prepare's picture libraries among them); without it, the one
# library bmptable needs.
find_program(BMPTABLE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(BMPTABLE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
  if(BMPTABLE_PREPARE_BUILT)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libstdc++6, libpng16-16, libjpeg62-turbo, libgif7, libnetpbm11")
  endif()
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR DEB)
endif()
include(CPack)
