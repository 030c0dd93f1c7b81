# Installing bmptable like any Unix tool, and making a Debian package of it:
#   cmake --install build --prefix DIR     DIR/bin/bmptable, DIR/share/man/man1/bmptable.1
#   cd build && cpack -G DEB               bmptable_VERSION_ARCH.deb, the same files
#                                          with the manual page gzipped

include(GNUInstallDirs)

# The manual page carries the project's version.
set(BMPTABLE_MANUAL_PAGE "${PROJECT_BINARY_DIR}/man/bmptable.1")
configure_file(man/bmptable.1.in "${BMPTABLE_MANUAL_PAGE}" @ONLY)

install(TARGETS bmptable RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${BMPTABLE_MANUAL_PAGE}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

if(BUILD_TESTING)
  add_test(NAME manual_page_lint COMMAND sh "${PROJECT_SOURCE_DIR}/man/lint" "${BMPTABLE_MANUAL_PAGE}")
  set_tests_properties(manual_page_lint PROPERTIES SKIP_RETURN_CODE 77)
endif()

set(CPACK_PACKAGE_NAME bmptable)
set(CPACK_PACKAGE_VENDOR "bmptable maintainers")
set(CPACK_PACKAGE_CONTACT "bmptable maintainers <maintainers@users.noreply.c-seed-b9815390.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn a 256x256 black-and-white bitmap into a C table of points")
# One paragraph in lines short enough for the package's control file.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "bmptable reads BASE.BMP, a 256x256, 1-bit, uncompressed Windows bitmap,\n"
  "prints a short report of its header and writes BASE.C, a C initialiser\n"
  "table with the (x, y) coordinates of every pixel of colour index 0, one\n"
  "entry per line. Its messages and the note in the generated file are\n"
  "Japanese, in Shift-JIS, with CR LF line ends, as on the MS-DOS system the\n"
  "program was first made for.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/compress-manual.cmake")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps (Debian: dpkg-dev) reads the libraries the binary needs;
# without it, these are the ones a g++ build links.
find_program(BMPTABLE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(BMPTABLE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR DEB)
endif()
include(CPack)
