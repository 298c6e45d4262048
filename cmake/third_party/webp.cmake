# libwebp's decoder and its demultiplexer (for an animation's first frame), no encoder, tools or threads. Its
# build of the demultiplexer asks for the whole library first; only the decoder's and the demultiplexer's
# archives are linked: tessary_webp and tessary_webpdemux.
tessary_library_source(WEBP libwebp src/webp/decode.h)
set(TESSARY_WEBP_PREFIX ${CMAKE_BINARY_DIR}/third_party/webp)
set(TESSARY_WEBP_LIBRARY ${TESSARY_WEBP_PREFIX}/lib/libwebpdecoder.a)
set(TESSARY_WEBPDEMUX_LIBRARY ${TESSARY_WEBP_PREFIX}/lib/libwebpdemux.a)
ExternalProject_Add(libwebp_build
  SOURCE_DIR ${TESSARY_WEBP_SOURCE}
  BINARY_DIR ${CMAKE_BINARY_DIR}/third_party/webp-build
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=${TESSARY_WEBP_PREFIX}
    -DBUILD_SHARED_LIBS=OFF -DWEBP_USE_THREAD=OFF -DWEBP_ENABLE_SIMD=ON
    -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF
    -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_LIBWEBPMUX=OFF
    -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF
  BUILD_COMMAND $(MAKE) webpdecoder webpdemux
  INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSARY_WEBP_PREFIX}/lib ${TESSARY_WEBP_PREFIX}/include/webp
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/libwebpdecoder.a <BINARY_DIR>/libwebpdemux.a
                                     ${TESSARY_WEBP_PREFIX}/lib/
    COMMAND ${CMAKE_COMMAND} -E copy <SOURCE_DIR>/src/webp/decode.h <SOURCE_DIR>/src/webp/demux.h
                                     <SOURCE_DIR>/src/webp/mux_types.h <SOURCE_DIR>/src/webp/types.h
                                     ${TESSARY_WEBP_PREFIX}/include/webp/
  BUILD_BYPRODUCTS ${TESSARY_WEBP_LIBRARY} ${TESSARY_WEBPDEMUX_LIBRARY})
tessary_imported_library(webp libwebp_build ${TESSARY_WEBP_LIBRARY} ${TESSARY_WEBP_PREFIX}/include)
tessary_imported_library(webpdemux libwebp_build ${TESSARY_WEBPDEMUX_LIBRARY} ${TESSARY_WEBP_PREFIX}/include
  LINKS tessary_webp)
