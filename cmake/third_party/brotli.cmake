# brotli's decoder, which libjxl needs for a JPEG XL's compressed metadata and recompressed JPEGs: built from
# Debian's source package (scripts/lib.sh unpacks it and passes its folder) as static libraries only, no tools or
# tests. libjxl's configuration also asks for the encoder's archive; only the decoder's and the common one are
# linked into the program.
tessary_library_source(BROTLI brotli c/include/brotli/decode.h)
set(TESSARY_BROTLI_PREFIX ${CMAKE_BINARY_DIR}/third_party/brotli)
set(TESSARY_BROTLICOMMON_LIBRARY ${TESSARY_BROTLI_PREFIX}/lib/libbrotlicommon-static.a)
set(TESSARY_BROTLIDEC_LIBRARY ${TESSARY_BROTLI_PREFIX}/lib/libbrotlidec-static.a)
set(TESSARY_BROTLIENC_LIBRARY ${TESSARY_BROTLI_PREFIX}/lib/libbrotlienc-static.a)
ExternalProject_Add(brotli_build
  SOURCE_DIR ${TESSARY_BROTLI_SOURCE}
  BINARY_DIR ${CMAKE_BINARY_DIR}/third_party/brotli-build
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=${TESSARY_BROTLI_PREFIX}
    -DBROTLI_DISABLE_TESTS=ON -DBROTLI_BUNDLED_MODE=ON
  BUILD_COMMAND $(MAKE) brotlicommon-static brotlidec-static brotlienc-static
  INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSARY_BROTLI_PREFIX}/lib ${TESSARY_BROTLI_PREFIX}/include
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/libbrotlicommon-static.a <BINARY_DIR>/libbrotlidec-static.a
                                     <BINARY_DIR>/libbrotlienc-static.a ${TESSARY_BROTLI_PREFIX}/lib/
    COMMAND ${CMAKE_COMMAND} -E copy_directory <SOURCE_DIR>/c/include ${TESSARY_BROTLI_PREFIX}/include
  BUILD_BYPRODUCTS ${TESSARY_BROTLICOMMON_LIBRARY} ${TESSARY_BROTLIDEC_LIBRARY} ${TESSARY_BROTLIENC_LIBRARY})
tessary_imported_library(brotlicommon brotli_build ${TESSARY_BROTLICOMMON_LIBRARY} ${TESSARY_BROTLI_PREFIX}/include)
tessary_imported_library(brotlidec brotli_build ${TESSARY_BROTLIDEC_LIBRARY} ${TESSARY_BROTLI_PREFIX}/include
  LINKS tessary_brotlicommon)
