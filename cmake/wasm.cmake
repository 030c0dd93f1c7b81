# The web page: bmptable compiled by Emscripten, and the static page that runs
# it on a bitmap the user opens, all in build-wasm/web/:
#   cmake --preset wasm && cmake --build --preset wasm && ctest --preset wasm
#
# The page compiles bmptable.wasm once and, for each bitmap, starts a fresh
# instance: writes BASE.BMP into its in-memory file system, calls main with
# BASE, and reads back the console bytes, the status and BASE.C.

set(BMPTABLE_WEB_DIR "${PROJECT_BINARY_DIR}/web")

set_target_properties(bmptable PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${BMPTABLE_WEB_DIR}")
target_link_options(bmptable PRIVATE
  # A factory, createBmptable(), that gives one instance each time it is called.
  -sMODULARIZE=1
  -sEXPORT_NAME=createBmptable
  -sENVIRONMENT=web
  # main runs when the page calls it, and returning from it ends the instance
  # the way exit() ends a process: callMain() gives back the status.
  -sINVOKE_RUN=0
  -sEXIT_RUNTIME=1
  -sEXPORTED_RUNTIME_METHODS=callMain,FS
)

# The page's own files, copied again whenever one of them changes.
foreach(page_file index.html page.js page.css icon.svg)
  configure_file("${PROJECT_SOURCE_DIR}/web/${page_file}" "${BMPTABLE_WEB_DIR}/${page_file}" COPYONLY)
endforeach()

if(NOT BUILD_TESTING)
  return()
endif()

# The browser tests compare the page with the command-line program built for
# this machine, so that is built here too, with the machine's own compiler.
include(ExternalProject)
ExternalProject_Add(bmptable_native
  SOURCE_DIR "${PROJECT_SOURCE_DIR}"
  BINARY_DIR "${PROJECT_BINARY_DIR}/native"
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBMPTABLE_BENCH=OFF
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
)

# Headless Chromium driven by playwright-core (npm ci in the source folder);
# without them the test says what is missing and is skipped.
find_program(BMPTABLE_NODE NAMES node nodejs REQUIRED)
add_test(NAME browser_page COMMAND "${BMPTABLE_NODE}" "${PROJECT_SOURCE_DIR}/tests/browser/page.test.mjs")
set_tests_properties(browser_page PROPERTIES
  SKIP_RETURN_CODE 77
  TIMEOUT 300
  ENVIRONMENT "BMPTABLE_WEB_DIR=${BMPTABLE_WEB_DIR};BMPTABLE_NATIVE=${PROJECT_BINARY_DIR}/native/bmptable"
)
