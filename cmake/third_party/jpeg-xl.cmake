# libjxl's decoder and its thread pool, for the JPEG XL reader: built from Debian's source package (scripts/lib.sh
# unpacks it and passes its folder) as static libraries over the brotli, highway and Little CMS built above, never
# a copy of the system's or one libjxl would download (its third_party/ folders are empty in Debian's source).
# No tools, benchmarks, examples, JNI, plugins, tests or documentation; no GIF, JPEG, PNG or OpenEXR of its own
# (those are its tools' codecs), no sjpeg and no skcms (Little CMS instead; only its encoder uses one). Code that
# includes jxl/decode.h defines JXL_STATIC_DEFINE, and jxl/thread_parallel_runner.h JXL_THREADS_STATIC_DEFINE.
tessary_library_source(JXL libjxl lib/include/jxl/decode.h)
set(TESSARY_JXL_PREFIX ${CMAKE_BINARY_DIR}/third_party/jxl)
set(TESSARY_JXL_LIBRARY ${TESSARY_JXL_PREFIX}/lib/libjxl_dec.a)
set(TESSARY_JXL_THREADS_LIBRARY ${TESSARY_JXL_PREFIX}/lib/libjxl_threads.a)
# Highway's headers as a static library's (libjxl's search for an installed highway does not say so); no build
# folder in the file names its checks carry.
set(TESSARY_JXL_FLAGS
    "-DHWY_STATIC_DEFINE -ffile-prefix-map=${CMAKE_BINARY_DIR}/= -ffile-prefix-map=${TESSARY_JXL_SOURCE}/=jpeg-xl/")
ExternalProject_Add(libjxl_build
  SOURCE_DIR ${TESSARY_JXL_SOURCE}
  BINARY_DIR ${CMAKE_BINARY_DIR}/third_party/jxl-build
  DEPENDS brotli_build highway_build lcms2_build
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=${TESSARY_JXL_PREFIX}
    "-DCMAKE_CXX_FLAGS=${TESSARY_JXL_FLAGS}"
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DJPEGXL_STATIC=OFF
    -DJPEGXL_ENABLE_TOOLS=OFF -DJPEGXL_ENABLE_DEVTOOLS=OFF -DJPEGXL_ENABLE_BENCHMARK=OFF
    -DJPEGXL_ENABLE_EXAMPLES=OFF -DJPEGXL_ENABLE_JNI=OFF -DJPEGXL_ENABLE_FUZZERS=OFF -DJPEGXL_ENABLE_VIEWERS=OFF
    -DJPEGXL_ENABLE_PLUGINS=OFF -DJPEGXL_ENABLE_DOXYGEN=OFF -DJPEGXL_ENABLE_MANPAGES=OFF
    -DJPEGXL_ENABLE_TCMALLOC=OFF -DJPEGXL_ENABLE_SJPEG=OFF -DJPEGXL_ENABLE_OPENEXR=OFF
    -DJPEGXL_ENABLE_SKCMS=OFF -DJPEGXL_BUNDLE_LIBPNG=OFF -DJPEGXL_ENABLE_TRANSCODE_JPEG=ON
    -DJPEGXL_FORCE_SYSTEM_BROTLI=ON -DJPEGXL_FORCE_SYSTEM_HWY=ON -DJPEGXL_FORCE_SYSTEM_LCMS2=ON
    -DJPEGXL_FORCE_SYSTEM_GTEST=ON
    # Exactly the libraries built above: their files named, nothing searched for.
    -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON -DCMAKE_DISABLE_FIND_PACKAGE_GIF=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON -DCMAKE_DISABLE_FIND_PACKAGE_ZLIB=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_OpenEXR=ON -DCMAKE_DISABLE_FIND_PACKAGE_JNI=ON -DCMAKE_DISABLE_FIND_PACKAGE_Java=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_Doxygen=ON
    -DBROTLI_INCLUDE_DIR=${TESSARY_BROTLI_PREFIX}/include
    -DBROTLICOMMON_LIBRARY=${TESSARY_BROTLICOMMON_LIBRARY} -DBROTLIDEC_LIBRARY=${TESSARY_BROTLIDEC_LIBRARY}
    -DBROTLIENC_LIBRARY=${TESSARY_BROTLIENC_LIBRARY}
    -DHWY_INCLUDE_DIR=${TESSARY_HIGHWAY_PREFIX}/include -DHWY_LIBRARY=${TESSARY_HIGHWAY_LIBRARY}
    -DLCMS2_INCLUDE_DIR=${TESSARY_LCMS2_PREFIX}/include -DLCMS2_LIBRARY=${TESSARY_LCMS2_LIBRARY}
  # Only the decoder and the thread pool (the default target builds the encoder too).
  BUILD_COMMAND $(MAKE) jxl_dec-static jxl_threads-static
  INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSARY_JXL_PREFIX}/lib ${TESSARY_JXL_PREFIX}/include/jxl
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/lib/libjxl_dec.a <BINARY_DIR>/lib/libjxl_threads.a
                                     ${TESSARY_JXL_PREFIX}/lib/
    COMMAND ${CMAKE_COMMAND} -E copy_directory <SOURCE_DIR>/lib/include/jxl ${TESSARY_JXL_PREFIX}/include/jxl
    COMMAND ${CMAKE_COMMAND} -E copy_directory <BINARY_DIR>/lib/include/jxl ${TESSARY_JXL_PREFIX}/include/jxl
  BUILD_BYPRODUCTS ${TESSARY_JXL_LIBRARY} ${TESSARY_JXL_THREADS_LIBRARY})

tessary_imported_library(jxl libjxl_build ${TESSARY_JXL_LIBRARY} ${TESSARY_JXL_PREFIX}/include
  LINKS "tessary_brotlidec;tessary_highway" DEFINITIONS JXL_STATIC_DEFINE)
tessary_imported_library(jxl_threads libjxl_build ${TESSARY_JXL_THREADS_LIBRARY} ${TESSARY_JXL_PREFIX}/include
  LINKS tessary_jxl DEFINITIONS JXL_THREADS_STATIC_DEFINE)
