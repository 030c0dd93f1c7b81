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
  -sEXPORT_ES6=1
  -sEXPORT_NAME=createBmptable
  -sENVIRONMENT=web
  # main runs when the page calls it, and returning from it ends the instance
  # the way exit() ends a process: callMain() gives back the status. The page
  # names files by UTF8ArrayToString(), as the program's file calls do.
  -sINVOKE_RUN=0
  -sEXIT_RUNTIME=1
  -sEXPORTED_RUNTIME_METHODS=callMain,FS,UTF8ArrayToString
)

# The same program for Node.js, on the machine's own file system, so that the
# end-to-end tests can run it as a command: node bmptable.js BASE.
add_executable(bmptable_node src/hosted/main.cpp)
target_link_libraries(bmptable_node PRIVATE bmptable_converter bmptable_program_options)
set_target_properties(bmptable_node PROPERTIES OUTPUT_NAME bmptable RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/node")
target_link_options(bmptable_node PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1)

# bmptable-prepare for the page's pictures: prepare.js, a factory
# createPreparation(), and prepare.wasm, the program with its picture
# libraries built from Debian's sources. Its entry prepareFile()
# (cmake/prepare-entry.js) runs the program on a file's bytes as the command
# runs on the file; the page makes a fresh instance for each run. Its failed
# allocations are C++ exceptions, caught.
add_executable(bmptable_prepare_page ${BMPTABLE_PREPARE_PROGRAM_SOURCES})
target_link_libraries(bmptable_prepare_page PRIVATE bmptable_prepare_decode bmptable_whole_file bmptable_checked_options)
target_compile_definitions(bmptable_prepare_page PRIVATE BMPTABLE_VERSION="${PROJECT_VERSION}")
target_compile_options(bmptable_prepare_page PRIVATE -fexceptions)
set_target_properties(bmptable_prepare_page PROPERTIES OUTPUT_NAME prepare RUNTIME_OUTPUT_DIRECTORY "${BMPTABLE_WEB_DIR}"
  LINK_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/prepare-entry.js")
target_link_options(bmptable_prepare_page PRIVATE
  -fexceptions
  -sMODULARIZE=1
  -sEXPORT_ES6=1
  -sEXPORT_NAME=createPreparation
  -sENVIRONMENT=web
  -sINVOKE_RUN=0
  -sEXIT_RUNTIME=1
  # A picture of up to 64 M pixels is four bytes a pixel.
  -sALLOW_MEMORY_GROWTH=1
  -sMAXIMUM_MEMORY=1GB
  -sEXPORTED_RUNTIME_METHODS=callMain,FS
  "--pre-js=${PROJECT_SOURCE_DIR}/cmake/prepare-entry.js"
)

# bmptable-finish, which makes BASE_table.c of a table: finish.js, a factory
# createFinish(), like bmptable's.
set_target_properties(bmptable-finish PROPERTIES OUTPUT_NAME finish RUNTIME_OUTPUT_DIRECTORY "${BMPTABLE_WEB_DIR}")
target_link_options(bmptable-finish PRIVATE
  -sMODULARIZE=1
  -sEXPORT_ES6=1
  -sEXPORT_NAME=createFinish
  -sENVIRONMENT=web
  -sINVOKE_RUN=0
  -sEXIT_RUNTIME=1
  -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_RUNTIME_METHODS=callMain,FS
)

# facts.js: the facts of the code that the page uses (the bitmap's layout,
# the light/dark rule and bmptable's messages), written by a program built from the same headers.
set_target_properties(bmptable_page_facts PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/facts")
target_link_options(bmptable_page_facts PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1)
find_program(BMPTABLE_NODE NAMES node nodejs REQUIRED)
add_custom_command(OUTPUT "${BMPTABLE_WEB_DIR}/facts.js"
  COMMAND "${BMPTABLE_NODE}" --no-experimental-fetch "$<TARGET_FILE:bmptable_page_facts>" "${BMPTABLE_WEB_DIR}/facts.js"
  DEPENDS bmptable_page_facts
  COMMENT "Writing the page's facts.js"
  VERBATIM)
add_custom_target(bmptable_page_facts_js ALL DEPENDS "${BMPTABLE_WEB_DIR}/facts.js")

# The page's own files, every one in web/, copied again whenever one of them
# changes (and the list made again when one comes or goes), and the zip
# library from npm (npm ci in the source folder), never fetched at run time.
# facts.js is the build's own, written above.
file(GLOB BMPTABLE_PAGE_FILES CONFIGURE_DEPENDS RELATIVE "${PROJECT_SOURCE_DIR}/web"
  "${PROJECT_SOURCE_DIR}/web/*.html" "${PROJECT_SOURCE_DIR}/web/*.css" "${PROJECT_SOURCE_DIR}/web/*.svg"
  "${PROJECT_SOURCE_DIR}/web/*.js")
list(REMOVE_ITEM BMPTABLE_PAGE_FILES facts.js)
foreach(page_file IN LISTS BMPTABLE_PAGE_FILES)
  configure_file("${PROJECT_SOURCE_DIR}/web/${page_file}" "${BMPTABLE_WEB_DIR}/${page_file}" COPYONLY)
endforeach()
configure_file("${PROJECT_SOURCE_DIR}/examples/FUJI.BMP" "${BMPTABLE_WEB_DIR}/FUJI.BMP" COPYONLY)
set(BMPTABLE_FFLATE "${PROJECT_SOURCE_DIR}/node_modules/fflate/esm/browser.js")
if(NOT EXISTS "${BMPTABLE_FFLATE}")
  message(FATAL_ERROR "No ${BMPTABLE_FFLATE}: run npm ci --no-audit --no-fund in ${PROJECT_SOURCE_DIR} first")
endif()
configure_file("${BMPTABLE_FFLATE}" "${BMPTABLE_WEB_DIR}/fflate.js" COPYONLY)
configure_file("${PROJECT_SOURCE_DIR}/node_modules/fflate/LICENSE" "${BMPTABLE_WEB_DIR}/fflate.LICENSE" COPYONLY)

# bmptable.html: the whole page in one file, its WebAssembly inlined, that
# works opened straight from disk with no server.
list(TRANSFORM BMPTABLE_PAGE_FILES PREPEND "${BMPTABLE_WEB_DIR}/" OUTPUT_VARIABLE single_file_inputs)
add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/bmptable.html"
  COMMAND "${BMPTABLE_NODE}" "${PROJECT_SOURCE_DIR}/cmake/single-file-page.mjs" "${BMPTABLE_WEB_DIR}" "${PROJECT_BINARY_DIR}/bmptable.html"
  DEPENDS "${PROJECT_SOURCE_DIR}/cmake/single-file-page.mjs" ${single_file_inputs} "${BMPTABLE_WEB_DIR}/fflate.js"
    "${BMPTABLE_WEB_DIR}/FUJI.BMP" "${BMPTABLE_WEB_DIR}/facts.js" bmptable bmptable_prepare_page bmptable-finish
  COMMENT "Making the single-file page bmptable.html"
  VERBATIM)
add_custom_target(bmptable_single_file_page ALL DEPENDS "${PROJECT_BINARY_DIR}/bmptable.html")

if(NOT BUILD_TESTING)
  return()
endif()

# The browser tests compare the page with the command-line program built for
# this machine, so that is built here too, with the machine's own compiler,
# and with it the end-to-end tests, which run the Node.js build of the program
# (code from this Emscripten wants node without its fetch).
include(ExternalProject)
ExternalProject_Add(bmptable_native
  SOURCE_DIR "${PROJECT_SOURCE_DIR}"
  BINARY_DIR "${PROJECT_BINARY_DIR}/native"
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DBMPTABLE_BENCH=OFF
    "-DBMPTABLE_RUNNER=${BMPTABLE_NODE} --no-experimental-fetch"
    "-DBMPTABLE_PROGRAM=$<TARGET_FILE:bmptable_node>"
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
)

# Headless Chromium driven by playwright-core (npm ci in the source folder);
# without them the test says what is missing and is skipped.
add_test(NAME browser_page COMMAND "${BMPTABLE_NODE}" "${PROJECT_SOURCE_DIR}/tests/browser/page.test.mjs")
set_tests_properties(browser_page PROPERTIES
  SKIP_RETURN_CODE 77
  TIMEOUT 300
  ENVIRONMENT "BMPTABLE_WEB_DIR=${BMPTABLE_WEB_DIR};BMPTABLE_SINGLE_FILE=${PROJECT_BINARY_DIR}/bmptable.html;BMPTABLE_NATIVE=${PROJECT_BINARY_DIR}/native/bmptable;BMPTABLE_NATIVE_PREPARE=${PROJECT_BINARY_DIR}/native/bmptable-prepare;BMPTABLE_NATIVE_FINISH=${PROJECT_BINARY_DIR}/native/bmptable-finish"
)

# The page's preparation in Firefox ESR, headless, driven by no driver (a test
# page served beside the page posts back what it got); skipped without
# firefox-esr.
add_test(NAME browser_firefox COMMAND "${BMPTABLE_NODE}" "${PROJECT_SOURCE_DIR}/tests/browser/firefox.test.mjs")
set_tests_properties(browser_firefox PROPERTIES
  SKIP_RETURN_CODE 77
  TIMEOUT 180
  ENVIRONMENT "BMPTABLE_WEB_DIR=${BMPTABLE_WEB_DIR};BMPTABLE_NATIVE_PREPARE=${PROJECT_BINARY_DIR}/native/bmptable-prepare"
)

# The tests that run the program as a user would, on the Node.js build: the
# program tests and the POSIX host's; skipped when the native build found no
# GoogleTest.
set(run_if_built "test -x \"$0\" || { echo \"skipped: no $0 (GoogleTest, Debian: libgtest-dev)\"; exit 77; }; exec \"$0\"")
add_test(NAME end_to_end_under_node COMMAND sh -c "${run_if_built}" "${PROJECT_BINARY_DIR}/native/tests/bmptable_program_tests")
add_test(NAME host_tests_under_node COMMAND sh -c "${run_if_built}" "${PROJECT_BINARY_DIR}/native/tests/bmptable_host_tests")
set_tests_properties(end_to_end_under_node host_tests_under_node PROPERTIES SKIP_RETURN_CODE 77)
