# zlib, for libpng, libtiff's Deflate and the PNG reader.
tessary_library_source(ZLIB zlib CMakeLists.txt)
set(TESSARY_ZLIB_PREFIX ${CMAKE_BINARY_DIR}/third_party/zlib)
set(TESSARY_ZLIB_LIBRARY ${TESSARY_ZLIB_PREFIX}/lib/libz.a)
# zlib's own build renames the source's zconf.h aside and generates one into its build folder.
ExternalProject_Add(zlib_build
  SOURCE_DIR ${TESSARY_ZLIB_SOURCE}
  BINARY_DIR ${CMAKE_BINARY_DIR}/third_party/zlib-build
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=${TESSARY_ZLIB_PREFIX}
  BUILD_COMMAND $(MAKE) zlibstatic
  INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSARY_ZLIB_PREFIX}/lib ${TESSARY_ZLIB_PREFIX}/include
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/libzlibstatic.a ${TESSARY_ZLIB_LIBRARY}
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/zconf.h <SOURCE_DIR>/zlib.h ${TESSARY_ZLIB_PREFIX}/include/
  BUILD_BYPRODUCTS ${TESSARY_ZLIB_LIBRARY})
tessary_imported_library(zlib zlib_build ${TESSARY_ZLIB_LIBRARY} ${TESSARY_ZLIB_PREFIX}/include)
