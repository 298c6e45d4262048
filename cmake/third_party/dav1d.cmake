# dav1d, the AV1 decoder libheif decodes AVIF pictures with: built from Debian's source package (scripts/lib.sh
# unpacks it and passes its folder) as an 8- and 16-bit static library with its assembly, through its meson build
# with the cross file it ships for 64-bit MinGW, once, into the build folder. No tools, tests, examples or
# documentation; its log callback off (libheif reports the failures). Defines TESSARY_DAV1D_PREFIX,
# TESSARY_DAV1D_LIBRARY, the target dav1d_build and the imported library tessary_dav1d.
tessary_library_source(DAV1D dav1d include/dav1d/dav1d.h)
find_program(TESSARY_MESON meson REQUIRED)
find_program(TESSARY_NINJA ninja REQUIRED)
find_program(TESSARY_NASM nasm REQUIRED)

set(TESSARY_DAV1D_PREFIX ${CMAKE_BINARY_DIR}/third_party/dav1d)
set(TESSARY_DAV1D_LIBRARY ${TESSARY_DAV1D_PREFIX}/lib/libdav1d.a)
# dav1d's cross file names the plain MinGW compilers; this second one, read after it, gives the project's own (the
# POSIX threads variant, as everything else is built with) and keeps the build folder out of the objects.
set(TESSARY_DAV1D_CROSS ${CMAKE_BINARY_DIR}/third_party/dav1d-tessary.meson)
file(CONFIGURE OUTPUT ${TESSARY_DAV1D_CROSS} CONTENT "[binaries]
c = '${CMAKE_C_COMPILER}'
nasm = '${TESSARY_NASM}'

[built-in options]
c_args = ['-ffile-prefix-map=${TESSARY_DAV1D_SOURCE}/=', '-ffile-prefix-map=${CMAKE_BINARY_DIR}/=']
")
# Ninja does not take part in make's job server: it gets the build's job count itself.
if(DEFINED ENV{TESSARY_JOBS})
  set(TESSARY_DAV1D_JOBS $ENV{TESSARY_JOBS})
else()
  cmake_host_system_information(RESULT TESSARY_DAV1D_JOBS QUERY NUMBER_OF_LOGICAL_CORES)
endif()
ExternalProject_Add(dav1d_build
  SOURCE_DIR ${TESSARY_DAV1D_SOURCE}
  BINARY_DIR ${CMAKE_BINARY_DIR}/third_party/dav1d-build
  # A configuration from scratch each time (without meson-private the folder is a new one to meson).
  CONFIGURE_COMMAND ${CMAKE_COMMAND} -E rm -rf <BINARY_DIR>/meson-private
    COMMAND ${TESSARY_MESON} setup <BINARY_DIR> <SOURCE_DIR>
    --cross-file <SOURCE_DIR>/package/crossfiles/x86_64-w64-mingw32.meson --cross-file ${TESSARY_DAV1D_CROSS}
    --prefix ${TESSARY_DAV1D_PREFIX} --libdir lib --buildtype release -Db_ndebug=true
    -Ddefault_library=static -Dbitdepths=8,16 -Denable_asm=true -Denable_tools=false -Denable_tests=false
    -Denable_examples=false -Denable_docs=false -Dlogging=false -Dxxhash_muxer=disabled
  BUILD_COMMAND ${TESSARY_NINJA} -C <BINARY_DIR> -j ${TESSARY_DAV1D_JOBS}
  INSTALL_COMMAND ${TESSARY_NINJA} -C <BINARY_DIR> install
  BUILD_BYPRODUCTS ${TESSARY_DAV1D_LIBRARY})
tessary_imported_library(dav1d dav1d_build ${TESSARY_DAV1D_LIBRARY} ${TESSARY_DAV1D_PREFIX}/include)
