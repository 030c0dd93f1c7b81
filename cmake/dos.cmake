# BMPTABLE.COM, the MS-DOS program: the portable sources of the other builds,
# with src/dos/ in place of src/hosted/ and the C library,
# compiled by the host's g++ in its 16-bit mode (32-bit headers from
# g++-multilib) and linked by GNU ld into a flat image loaded at offset 100h.
# It needs an i386 or later: that mode writes 32-bit instructions with
# prefixes.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS -m16)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
check_cxx_source_compiles("#include <cstdlib>\nint f() { return 0; }" BMPTABLE_HAVE_32_BIT_HEADERS)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_TRY_COMPILE_TARGET_TYPE)
if(NOT BMPTABLE_HAVE_32_BIT_HEADERS)
  message(FATAL_ERROR "g++ -m16 finds no 32-bit headers (Debian: g++-multilib); BMPTABLE.COM cannot be built")
endif()

add_executable(bmptable_dos ${BMPTABLE_PORTABLE_SOURCES} src/dos/start.cpp src/dos/libc.cpp src/dos/platform.cpp
  src/io/replacement.cpp)
target_include_directories(bmptable_dos PRIVATE src)
set_target_properties(bmptable_dos PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
target_compile_definitions(bmptable_dos PRIVATE BMPTABLE_DOS)
# No run-time library to lean on: no exception tables, no guards for local
# statics, no stack protector, and absolute addresses in the one segment.
target_compile_options(bmptable_dos PRIVATE
  -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -fno-pie
  -fno-stack-protector -fno-asynchronous-unwind-tables -fno-threadsafe-statics
  -ffunction-sections -fdata-sections)
set(dos_linker_script ${CMAKE_CURRENT_SOURCE_DIR}/cmake/dos-com.ld)
target_link_options(bmptable_dos PRIVATE
  -m16 -nostdlib -static -no-pie
  LINKER:-T,${dos_linker_script},--gc-sections,--build-id=none,--no-warn-rwx-segments
  LINKER:-Map,${CMAKE_CURRENT_BINARY_DIR}/bmptable_dos.map)
set_target_properties(bmptable_dos PROPERTIES LINK_DEPENDS ${dos_linker_script})
add_custom_command(TARGET bmptable_dos POST_BUILD
  COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:bmptable_dos> ${CMAKE_CURRENT_BINARY_DIR}/BMPTABLE.COM
  BYPRODUCTS ${CMAKE_CURRENT_BINARY_DIR}/BMPTABLE.COM
  VERBATIM)
