/* Forced ahead of every source of the statically linked program. Debian's
 * libstdc++ headers were configured for glibc, and bits/os_defines.h asks
 * glibc's version with __GLIBC_PREREQ in #if lines, which musl's headers do
 * not define: musl is no version of glibc, so every such test is false. */
#define __GLIBC_PREREQ(major, minor) 0
