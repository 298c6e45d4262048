# libjpeg-turbo, the JPEG decoder and encoder: an 8-bit static library with SIMD required, arithmetic coding on,
# and nothing else (no shared library, no TurboJPEG API, no tools).
tessary_library_source(JPEG libjpeg-turbo CMakeLists.txt)
set(TESSARY_JPEG_PREFIX ${CMAKE_BINARY_DIR}/third_party/jpeg)
set(TESSARY_JPEG_LIBRARY ${TESSARY_JPEG_PREFIX}/lib/libjpeg.a)
ExternalProject_Add(libjpeg_turbo_build
  SOURCE_DIR ${TESSARY_JPEG_SOURCE}
  BINARY_DIR ${CMAKE_BINARY_DIR}/third_party/jpeg-build
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    # An absolute prefix: on MinGW the library's default is a c:/ path that breaks its configure.
    -DCMAKE_INSTALL_PREFIX=${TESSARY_JPEG_PREFIX}
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON
    # Without this, a missing nasm silently gives a build without SIMD, several times slower.
    -DREQUIRE_SIMD=ON -DWITH_SIMD=ON
    -DWITH_12BIT=OFF -DWITH_ARITH_DEC=ON -DWITH_ARITH_ENC=ON -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
  # Only the static library (the default target builds the tools too); $(MAKE) keeps the parent's jobs.
  BUILD_COMMAND $(MAKE) jpeg-static
  INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSARY_JPEG_PREFIX}/lib ${TESSARY_JPEG_PREFIX}/include
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/libjpeg.a ${TESSARY_JPEG_PREFIX}/lib/
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/jconfig.h <SOURCE_DIR>/jpeglib.h <SOURCE_DIR>/jmorecfg.h
                                     <SOURCE_DIR>/jerror.h ${TESSARY_JPEG_PREFIX}/include/
  BUILD_BYPRODUCTS ${TESSARY_JPEG_LIBRARY})
tessary_imported_library(jpeg libjpeg_turbo_build ${TESSARY_JPEG_LIBRARY} ${TESSARY_JPEG_PREFIX}/include)
