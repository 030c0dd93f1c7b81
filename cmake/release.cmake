# The ready-built downloads, made by one command into build-release/dist/:
#   cmake --workflow --preset release
#
# This build (the release preset) makes the Debian packages of the programs
# as they are built here, dynamically linked; beside it, in build-release/<preset>/,
# it builds the static, windows, dos and wasm presets' programs with the
# same sources, and cmake/release-files.cmake gathers everything into the
# archives and SHA256SUMS. The same commit gives the same bytes in any
# folder: the time of every file is that of the commit (SOURCE_DATE_EPOCH),
# and BMPTABLE_DIST keeps build paths and link times out of the programs.

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(release_epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_package(Git REQUIRED)
  execute_process(COMMAND "${GIT_EXECUTABLE}" log -1 --format=%ct
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    OUTPUT_VARIABLE release_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_status)
  if(NOT git_status EQUAL 0 OR NOT release_epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "The release takes its time stamp from git (the commit's time) or from SOURCE_DATE_EPOCH; neither is there")
  endif()
endif()
# Both Debian packages are published: a release without the companion fails
# here rather than leave its package out.
if(NOT BMPTABLE_PREPARE_BUILT)
  message(FATAL_ERROR "The release needs bmptable-prepare, whose picture libraries are missing (Debian: ${BMPTABLE_PREPARE_MISSING})")
endif()
# The manual page's date, made at this configure, is the release's too.
set(ENV{SOURCE_DATE_EPOCH} "${release_epoch}")
find_program(BMPTABLE_PYTHON NAMES python3 REQUIRED)
find_program(BMPTABLE_ICONV NAMES iconv REQUIRED)
# The Windows zip's manual pages as text (Debian: groff-base).
find_program(BMPTABLE_GROFF NAMES groff REQUIRED)

set(release_dir "${PROJECT_BINARY_DIR}/dist")
set(in_release_time "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${release_epoch}")

# A build of another preset, in build-release/PRESET, of TARGET ("all" for
# everything but the tests).
function(release_preset_build preset target)
  set(folder "${PROJECT_BINARY_DIR}/${preset}")
  # Each build runs one job at a time, beside the others: the make that
  # runs it passes on no job slots.
  set(environment "${CMAKE_COMMAND}" -E env --unset=MAKEFLAGS "SOURCE_DATE_EPOCH=${release_epoch}")
  if(preset STREQUAL "wasm")
    list(APPEND environment "NODE_PATH=/usr/share/nodejs")
  endif()
  add_custom_target(release_${preset}
    COMMAND ${environment} "${CMAKE_COMMAND}" -S "${PROJECT_SOURCE_DIR}" -B "${folder}" --preset ${preset}
      --no-warn-unused-cli -DBUILD_TESTING=OFF -DBMPTABLE_BENCH=OFF -DBMPTABLE_DIST=ON
    COMMAND ${environment} "${CMAKE_COMMAND}" --build "${folder}" --target ${target}
    COMMENT "Building the ${preset} preset for the release"
    VERBATIM)
endfunction()
release_preset_build(static "bmptable_static;bmptable_prepare_static")
release_preset_build(windows all)
release_preset_build(dos bmptable_dos)
release_preset_build(wasm all)

# Under umask 022 whatever the builder's: the modes of the package's folders
# and of its ar members are those cpack makes them with.
add_custom_target(release_deb
  COMMAND ${in_release_time} sh -c "umask 022 && exec \"$0\" \"$@\"" "${CMAKE_CPACK_COMMAND}"
    --config "${PROJECT_BINARY_DIR}/CPackConfig.cmake" -G DEB -B "${PROJECT_BINARY_DIR}/deb"
  DEPENDS bmptable bmptable-prepare
  COMMENT "Making the Debian packages"
  VERBATIM)

add_custom_target(dist
  COMMAND "${CMAKE_COMMAND}"
    "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}" "-DBINARY_DIR=${PROJECT_BINARY_DIR}" "-DRELEASE_DIR=${release_dir}"
    "-DVERSION=${PROJECT_VERSION}" "-DEPOCH=${release_epoch}"
    "-DPYTHON=${BMPTABLE_PYTHON}" "-DICONV=${BMPTABLE_ICONV}" "-DGROFF=${BMPTABLE_GROFF}"
    -P "${PROJECT_SOURCE_DIR}/cmake/release-files.cmake"
  DEPENDS release_deb release_static release_windows release_dos release_wasm
  COMMENT "Gathering the downloads into ${release_dir}"
  VERBATIM)
