# bmptable-prepare of the builds that make it from Debian's source packages
# (cmake/decoders.cmake) against the native program, which links Debian's
# own libraries, on the same pictures (tests/prepare_platform_test.sh): the
# static program in the static build, bmptable-prepare.exe under Wine in the
# Windows build, the page's module under Node.js in the WebAssembly build.
set(compare_script "${PROJECT_SOURCE_DIR}/tests/prepare_platform_test.sh")
if(EMSCRIPTEN)
  # The native build of cmake/wasm.cmake.
  find_program(BMPTABLE_NODE NAMES node nodejs REQUIRED)
  add_test(NAME prepare_module_under_node COMMAND sh "${compare_script}" "${PROJECT_BINARY_DIR}/native/bmptable-prepare"
    "${BMPTABLE_NODE}" "${PROJECT_SOURCE_DIR}/tests/support/prepare-under-node.mjs" "${BMPTABLE_WEB_DIR}/prepare.js")
  set(compare_test prepare_module_under_node)
elseif(WIN32 AND TARGET bmptable-prepare)
  # The native program, built here with the machine's own compiler.
  include(ExternalProject)
  ExternalProject_Add(bmptable_native_prepare
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${PROJECT_BINARY_DIR}/native"
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBMPTABLE_BENCH=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build . --target bmptable-prepare
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  # wine64 itself: the wine command adds its own words about wine32.
  find_program(BMPTABLE_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT BMPTABLE_WINE64)
    set(BMPTABLE_WINE64 ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  add_test(NAME prepare_exe_under_wine COMMAND sh "${compare_script}" --crlf "${PROJECT_BINARY_DIR}/native/bmptable-prepare"
    ${BMPTABLE_WINE64} "$<TARGET_FILE:bmptable-prepare>")
  set(compare_test prepare_exe_under_wine)
elseif(TARGET bmptable_prepare_static)
  add_test(NAME prepare_static COMMAND sh "${compare_script}" "$<TARGET_FILE:bmptable-prepare>"
    "$<TARGET_FILE:bmptable_prepare_static>")
  set(compare_test prepare_static)
else()
  return()
endif()
set_tests_properties(${compare_test} PROPERTIES LABELS host SKIP_RETURN_CODE 77 TIMEOUT 300)
