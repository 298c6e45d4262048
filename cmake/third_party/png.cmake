# libpng over the zlib of zlib.cmake, for the PNG reader.
tessary_library_source(PNG libpng CMakeLists.txt)
set(TESSARY_PNG_PREFIX ${CMAKE_BINARY_DIR}/third_party/png)
set(TESSARY_PNG_LIBRARY ${TESSARY_PNG_PREFIX}/lib/libpng16.a)
ExternalProject_Add(libpng_build
  SOURCE_DIR ${TESSARY_PNG_SOURCE}
  BINARY_DIR ${CMAKE_BINARY_DIR}/third_party/png-build
  DEPENDS zlib_build
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=${TESSARY_PNG_PREFIX}
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF
    -DZLIB_LIBRARY=${TESSARY_ZLIB_LIBRARY} -DZLIB_INCLUDE_DIR=${TESSARY_ZLIB_PREFIX}/include
  BUILD_COMMAND $(MAKE) png_static
  INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSARY_PNG_PREFIX}/lib ${TESSARY_PNG_PREFIX}/include
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/libpng16.a ${TESSARY_PNG_LIBRARY}
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/pnglibconf.h <SOURCE_DIR>/png.h <SOURCE_DIR>/pngconf.h
                                     ${TESSARY_PNG_PREFIX}/include/
  BUILD_BYPRODUCTS ${TESSARY_PNG_LIBRARY})
tessary_imported_library(png libpng_build ${TESSARY_PNG_LIBRARY} ${TESSARY_PNG_PREFIX}/include LINKS tessary_zlib)
