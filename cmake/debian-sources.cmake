# Debian 12's own source packages of the picture libraries, for the builds
# that have no Debian binaries of them (Windows, WebAssembly, the static
# program): fetched by apt-get source into the build folder, through an apt
# configuration of the build folder's own (never the system's), and unpacked
# by dpkg-source -x, which checks every file against the checksums of the
# .dsc and applies Debian's patches. apt takes the .dsc itself only when its
# checksum matches the archive's signed index. Once unpacked, a source stays
# in the build folder: a later configure neither fetches nor unpacks it again.
#
#   bmptable_debian_source(PACKAGE VERSION OUT_DIR)
#
# sets OUT_DIR to the unpacked source, or stops the configuration saying
# what could not be fetched and how to get it.

# The versions, pinned so that every platform builds the same code: those
# the native build links (checked against the installed packages below).
# libpng1.6's installed 1.6.39-2+deb12u4 has left the archive for +deb12u5,
# which adds a security fix to the same upstream release. tiff's installed
# 4.5.0-6+deb12u5 is in the security archive's index but not served (404):
# deb12u4 is built, which lacks u5's check of BigTIFF StripByteCounts.
set(BMPTABLE_DEBIAN_ZLIB zlib 1:1.2.13.dfsg-1 zlib1g-dev)
set(BMPTABLE_DEBIAN_LIBPNG libpng1.6 1.6.39-2+deb12u5 libpng-dev)
set(BMPTABLE_DEBIAN_LIBJPEG libjpeg-turbo 1:2.1.5-2 libjpeg62-turbo-dev)
set(BMPTABLE_DEBIAN_GIFLIB giflib 5.2.1-2.5+deb12u1 libgif-dev)
set(BMPTABLE_DEBIAN_NETPBM netpbm-free 2:11.01.00-2 libnetpbm-dev)
set(BMPTABLE_DEBIAN_WEBP libwebp 1.2.4-0.2+deb12u1 libwebp-dev)
set(BMPTABLE_DEBIAN_TIFF tiff 4.5.0-6+deb12u4 libtiff-dev)

set(BMPTABLE_DEBIAN_MIRROR "http://deb.debian.org/debian" CACHE STRING
  "The Debian archive the picture libraries' source packages are fetched from")
set(BMPTABLE_DEBIAN_SECURITY_MIRROR "http://deb.debian.org/debian-security" CACHE STRING
  "The Debian security archive the picture libraries' source packages are fetched from")

set(debian_sources_dir "${PROJECT_BINARY_DIR}/debian-sources")
set(debian_apt_dir "${debian_sources_dir}/apt")
set(debian_downloads_dir "${debian_sources_dir}/downloads")
set(debian_apt_options
  -o Dir::Etc::SourceList=/dev/null
  -o "Dir::Etc::SourceParts=${debian_apt_dir}/sources"
  -o "Dir::State::Lists=${debian_apt_dir}/lists"
  -o "Dir::Cache=${debian_apt_dir}/cache")

# Stops the configuration: the source cannot be had. Of what the tool said,
# its errors and warnings, when it gave any.
function(debian_source_missing package version why)
  string(REGEX REPLACE "^[0-9]+:" "" file_version "${version}")
  string(REGEX MATCHALL "(^|\n)[EW]: [^\n]*" complaints "${why}")
  if(complaints)
    string(REGEX MATCH "^[^\n]*" why "${why}")
    list(JOIN complaints "" complaints)
    string(APPEND why "${complaints}")
  endif()
  message(FATAL_ERROR "Debian's source package ${package} ${version} could not be fetched: ${why}\n"
    "This build makes the picture libraries from Debian 12's source packages, with apt-get source "
    "(Debian: apt, dpkg-dev) from ${BMPTABLE_DEBIAN_MIRROR} and ${BMPTABLE_DEBIAN_SECURITY_MIRROR}. "
    "Connect to the archive, or give a mirror that has the version with -DBMPTABLE_DEBIAN_MIRROR=URL, "
    "or put ${package}_${file_version}.dsc and the files it names in ${debian_downloads_dir}/. "
    "The default build needs none of this: it links the installed libraries.")
endfunction()

# The archive's index of source packages, read once into the build folder.
function(debian_sources_index package version)
  if(EXISTS "${debian_apt_dir}/updated")
    return()
  endif()
  find_program(BMPTABLE_APT_GET apt-get)
  if(NOT BMPTABLE_APT_GET)
    debian_source_missing(${package} ${version} "there is no apt-get")
  endif()
  file(MAKE_DIRECTORY "${debian_apt_dir}/sources" "${debian_apt_dir}/lists/partial" "${debian_apt_dir}/cache/archives/partial")
  file(WRITE "${debian_apt_dir}/sources/bmptable-sources.sources"
    "Types: deb-src\nURIs: ${BMPTABLE_DEBIAN_MIRROR}\nSuites: bookworm bookworm-updates\nComponents: main\n"
    "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\n"
    "Types: deb-src\nURIs: ${BMPTABLE_DEBIAN_SECURITY_MIRROR}\nSuites: bookworm-security\nComponents: main\n"
    "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n")
  message(STATUS "Reading the index of Debian 12's source packages")
  execute_process(COMMAND "${BMPTABLE_APT_GET}" ${debian_apt_options} -q update
    RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
  # apt-get update ends with 0 even when an index could not be read. (As
  # root, it warns too when the build folder is closed to its download
  # user, and downloads as root.)
  if(failed OR said MATCHES "(^|\n)E: " OR said MATCHES "(^|\n)W: (Failed to fetch|Some index files failed)")
    debian_source_missing(${package} ${version} "apt-get update said:\n${said}")
  endif()
  file(TOUCH "${debian_apt_dir}/updated")
endfunction()

function(bmptable_debian_source package version out_dir)
  string(REGEX REPLACE "^[0-9]+:" "" file_version "${version}")
  string(REGEX REPLACE "-[^-]*$" "" upstream_version "${file_version}")
  set(unpacked "${debian_sources_dir}/${package}-${file_version}")
  set(${out_dir} "${unpacked}" PARENT_SCOPE)
  if(EXISTS "${unpacked}.unpacked")
    return()
  endif()
  set(dsc "${debian_downloads_dir}/${package}_${file_version}.dsc")
  if(NOT EXISTS "${dsc}")
    debian_sources_index(${package} ${version})
    file(MAKE_DIRECTORY "${debian_downloads_dir}")
    message(STATUS "Fetching Debian's source package ${package} ${version}")
    execute_process(COMMAND "${BMPTABLE_APT_GET}" ${debian_apt_options} -q source --download-only "${package}=${version}"
      WORKING_DIRECTORY "${debian_downloads_dir}"
      RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
    if(failed OR NOT EXISTS "${dsc}")
      debian_source_missing(${package} ${version} "apt-get source said:\n${said}")
    endif()
  endif()
  find_program(BMPTABLE_DPKG_SOURCE dpkg-source)
  if(NOT BMPTABLE_DPKG_SOURCE)
    debian_source_missing(${package} ${version} "there is no dpkg-source (Debian: dpkg-dev)")
  endif()
  file(REMOVE_RECURSE "${unpacked}")
  execute_process(COMMAND "${BMPTABLE_DPKG_SOURCE}" --no-copy -x "${dsc}" "${unpacked}"
    WORKING_DIRECTORY "${debian_downloads_dir}"
    RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(failed)
    file(REMOVE_RECURSE "${unpacked}")
    debian_source_missing(${package} ${version} "dpkg-source -x ${dsc} said:\n${said}")
  endif()
  file(TOUCH "${unpacked}.unpacked")
endfunction()

# Says when the installed package the native build links is of another
# upstream release than the source built here.
function(bmptable_debian_compare_native package version native)
  find_program(BMPTABLE_DPKG_QUERY dpkg-query)
  if(NOT BMPTABLE_DPKG_QUERY)
    return()
  endif()
  execute_process(COMMAND "${BMPTABLE_DPKG_QUERY}" -W -f=\${Version} ${native}
    RESULT_VARIABLE failed OUTPUT_VARIABLE installed ERROR_QUIET)
  if(failed OR installed STREQUAL "" OR installed STREQUAL version)
    return()
  endif()
  message(STATUS "${package}: built from ${version}; the native build links ${native} ${installed}")
endfunction()
