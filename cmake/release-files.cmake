# Gathers the ready-built downloads into RELEASE_DIR, run by the dist target
# of cmake/release.cmake once every build is done:
#   bmptable_VERSION_amd64.deb          the Debian packages (dynamically linked)
#   bmptable-prepare_VERSION_amd64.deb
#   bmptable-VERSION-linux-x86_64.tar.gz  the Linux programs linked statically, in
#                                       bmptable-VERSION-linux-x86_64/ with their
#                                       manual pages, completions, README.md, LICENSE
#   bmptable-VERSION-windows.zip        bmptable.exe (and bmptable-prepare.exe when
#                                       it was built), each with its manual page
#                                       as text (bmptable.txt...), DROP.BAT,
#                                       READ-ME.txt, README.md, LICENSE.txt
#   bmptable-VERSION-msdos.zip          BMPTABLE.COM, READ.ME, LICENSE.TXT
#   bmptable-VERSION-page.zip           the web page's files
#   bmptable.html                       the web page as one file
#   SHA256SUMS                          for sha256sum -c
# The archives list their entries sorted, each dated EPOCH.
# Fails, with a message, when a build's file is missing.
cmake_minimum_required(VERSION 3.25)

set(staging "${BINARY_DIR}/dist-staging")
file(REMOVE_RECURSE "${RELEASE_DIR}" "${staging}")
file(MAKE_DIRECTORY "${RELEASE_DIR}")

# Copies a build's file to TO, failing when the build did not make it.
function(take from to)
  if(NOT EXISTS "${from}")
    message(FATAL_ERROR "The release lacks ${from}")
  endif()
  get_filename_component(folder "${to}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${from}" "${to}")
endfunction()

# A text file for DOS and Windows: TEXT with each line ending in CR LF.
function(write_crlf to text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${to}" "${text}")
endfunction()

# Packs the folder NAME of the staging area into RELEASE_DIR/ARCHIVE, a zip
# or a tar.gz, its entries under TOP when given.
function(pack_folder name archive)
  execute_process(COMMAND "${PYTHON}" "${SOURCE_DIR}/cmake/make-archive.py" "${RELEASE_DIR}/${archive}"
    "${staging}/${name}" "${EPOCH}" ${ARGN} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

file(READ "${SOURCE_DIR}/LICENSE" licence)

foreach(package IN ITEMS bmptable bmptable-prepare)
  file(GLOB found "${BINARY_DIR}/deb/${package}_${VERSION}_*.deb")
  if(NOT found)
    message(FATAL_ERROR "The release lacks the Debian package ${package} in ${BINARY_DIR}/deb")
  endif()
  get_filename_component(name "${found}" NAME)
  take("${found}" "${RELEASE_DIR}/${name}")
endforeach()

# The static programs, each with its manual page and completion, as the
# archives of command-line tools hold them; the companion when the static
# build makes it.
set(static_top "bmptable-${VERSION}-linux-x86_64")
set(static_programs bmptable)
if(EXISTS "${BINARY_DIR}/static/static/bmptable-prepare")
  list(APPEND static_programs bmptable-prepare)
endif()
foreach(program IN LISTS static_programs)
  take("${BINARY_DIR}/static/static/${program}" "${staging}/static/${program}")
  take("${BINARY_DIR}/man/${program}.1" "${staging}/static/${program}.1")
  take("${SOURCE_DIR}/completion/${program}" "${staging}/static/completion/${program}")
endforeach()
take("${SOURCE_DIR}/README.md" "${staging}/static/README.md")
take("${SOURCE_DIR}/LICENSE" "${staging}/static/LICENSE")
pack_folder(static "${static_top}.tar.gz" "${static_top}")

set(windows_top "bmptable-${VERSION}-windows")
take("${BINARY_DIR}/windows/bmptable.exe" "${staging}/windows/bmptable.exe")
# The companion too, when its image libraries were found for Windows.
if(EXISTS "${BINARY_DIR}/windows/bmptable-prepare.exe")
  take("${BINARY_DIR}/windows/bmptable-prepare.exe" "${staging}/windows/bmptable-prepare.exe")
endif()
# DROP.BAT and READ-ME.txt are Windows text files, as README.md is there;
# READ-ME.txt, in Japanese and English, starts with the UTF-8 byte order
# mark, by which Notepad on any Windows tells UTF-8 from the ANSI code page.
file(READ "${SOURCE_DIR}/cmake/windows-drop.bat" drop_batch)
write_crlf("${staging}/windows/DROP.BAT" "${drop_batch}")
file(READ "${SOURCE_DIR}/cmake/windows-readme.txt" windows_readme)
string(REPLACE "@VERSION@" "${VERSION}" windows_readme "${windows_readme}")
string(ASCII 239 187 191 byte_order_mark)
write_crlf("${staging}/windows/READ-ME.txt" "${byte_order_mark}${windows_readme}")
# The manual pages as text, laid out by groff as man shows them on a
# terminal (without hyphenation, bold or underlining), in UTF-8 for their
# Japanese messages: Windows text files, with the byte order mark.
foreach(program IN ITEMS bmptable bmptable-prepare)
  if(EXISTS "${staging}/windows/${program}.exe")
    execute_process(COMMAND "${GROFF}" -man -Tutf8 -rHY=0 -P-cbou "${BINARY_DIR}/man/${program}.1"
      OUTPUT_VARIABLE manual COMMAND_ERROR_IS_FATAL ANY)
    write_crlf("${staging}/windows/${program}.txt" "${byte_order_mark}${manual}")
  endif()
endforeach()
file(READ "${SOURCE_DIR}/README.md" readme)
write_crlf("${staging}/windows/README.md" "${readme}")
write_crlf("${staging}/windows/LICENSE.txt" "${licence}")
pack_folder(windows "${windows_top}.zip" "${windows_top}")

# The DOS files at the top of their archive, named 8.3; READ.ME in the
# program's own Shift-JIS.
take("${BINARY_DIR}/dos/BMPTABLE.COM" "${staging}/msdos/BMPTABLE.COM")
file(READ "${SOURCE_DIR}/cmake/dos-readme.txt" dos_readme)
string(REPLACE "@VERSION@" "${VERSION}" dos_readme "${dos_readme}")
write_crlf("${staging}/dos-readme-utf8.txt" "${dos_readme}")
execute_process(COMMAND "${ICONV}" -f UTF-8 -t CP932 "${staging}/dos-readme-utf8.txt"
  OUTPUT_FILE "${staging}/msdos/READ.ME" COMMAND_ERROR_IS_FATAL ANY)
write_crlf("${staging}/msdos/LICENSE.TXT" "${licence}")
pack_folder(msdos "bmptable-${VERSION}-msdos.zip")

# The page: every file the wasm build puts in web/; and beside it the
# single-file page, a download of its own.
set(web "${BINARY_DIR}/wasm/web")
file(GLOB_RECURSE page_files RELATIVE "${web}" "${web}/*")
if(NOT page_files)
  message(FATAL_ERROR "The release lacks the web page in ${web}")
endif()
foreach(page_file IN LISTS page_files)
  take("${web}/${page_file}" "${staging}/page/${page_file}")
endforeach()
set(page_top "bmptable-${VERSION}-page")
pack_folder(page "${page_top}.zip" "${page_top}")
take("${BINARY_DIR}/wasm/bmptable.html" "${RELEASE_DIR}/bmptable.html")

file(GLOB released RELATIVE "${RELEASE_DIR}" "${RELEASE_DIR}/*")
list(SORT released)
set(sums "")
foreach(name IN LISTS released)
  file(SHA256 "${RELEASE_DIR}/${name}" sum)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE "${RELEASE_DIR}/SHA256SUMS" "${sums}")
message(STATUS "The release, in ${RELEASE_DIR}:\n${sums}")
