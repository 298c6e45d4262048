# libtiff with its zlib (Deflate), LZW, PackBits, CCITT and JPEG codecs (JPEG through jpeg.cmake's
# libjpeg-turbo); no other library.
tessary_library_source(TIFF libtiff CMakeLists.txt)
set(TESSARY_TIFF_PREFIX ${CMAKE_BINARY_DIR}/third_party/tiff)
set(TESSARY_TIFF_LIBRARY ${TESSARY_TIFF_PREFIX}/lib/libtiff.a)
ExternalProject_Add(libtiff_build
  SOURCE_DIR ${TESSARY_TIFF_SOURCE}
  BINARY_DIR ${CMAKE_BINARY_DIR}/third_party/tiff-build
  DEPENDS zlib_build libjpeg_turbo_build
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=${TESSARY_TIFF_PREFIX}
    -DBUILD_SHARED_LIBS=OFF -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dcxx=OFF
    -Dzlib=ON -Djpeg=ON -Dold-jpeg=ON -Dpixarlog=ON -Dccitt=ON -Dpackbits=ON -Dlzw=ON
    -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Djbig=OFF -Dlerc=OFF -Dlibdeflate=OFF -Djpeg12=OFF
    -DZLIB_LIBRARY=${TESSARY_ZLIB_LIBRARY} -DZLIB_LIBRARY_RELEASE=${TESSARY_ZLIB_LIBRARY}
    -DZLIB_INCLUDE_DIR=${TESSARY_ZLIB_PREFIX}/include
    -DJPEG_LIBRARY=${TESSARY_JPEG_LIBRARY} -DJPEG_LIBRARY_RELEASE=${TESSARY_JPEG_LIBRARY}
    -DJPEG_INCLUDE_DIR=${TESSARY_JPEG_PREFIX}/include
  BUILD_COMMAND $(MAKE) tiff
  INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSARY_TIFF_PREFIX}/lib ${TESSARY_TIFF_PREFIX}/include
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/libtiff/libtiff.a ${TESSARY_TIFF_LIBRARY}
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/libtiff/tiffconf.h <SOURCE_DIR>/libtiff/tiffvers.h
                                     <SOURCE_DIR>/libtiff/tiff.h <SOURCE_DIR>/libtiff/tiffio.h
                                     ${TESSARY_TIFF_PREFIX}/include/
  BUILD_BYPRODUCTS ${TESSARY_TIFF_LIBRARY})
tessary_imported_library(tiff libtiff_build ${TESSARY_TIFF_LIBRARY} ${TESSARY_TIFF_PREFIX}/include
  LINKS tessary_jpeg tessary_zlib)
