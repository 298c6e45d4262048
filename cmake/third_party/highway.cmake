# Highway, the SIMD library libjxl's decoder is written in (it picks the processor's best instructions at run
# time): built from Debian's source package (scripts/lib.sh unpacks it and passes its folder) as a static
# library, without its contrib part, examples or tests. Code that includes its headers defines HWY_STATIC_DEFINE,
# or they declare its functions dllimport.
tessary_library_source(HIGHWAY highway hwy/highway.h)
set(TESSARY_HIGHWAY_PREFIX ${CMAKE_BINARY_DIR}/third_party/highway)
set(TESSARY_HIGHWAY_LIBRARY ${TESSARY_HIGHWAY_PREFIX}/lib/libhwy.a)
# Its aborts name their source file: without the build folder in the name, the same source gives the same
# executables in any folder (scripts/check_reproducible.sh).
set(TESSARY_HIGHWAY_FLAGS
    "-ffile-prefix-map=${CMAKE_BINARY_DIR}/= -ffile-prefix-map=${TESSARY_HIGHWAY_SOURCE}/=highway/")
ExternalProject_Add(highway_build
  SOURCE_DIR ${TESSARY_HIGHWAY_SOURCE}
  BINARY_DIR ${CMAKE_BINARY_DIR}/third_party/highway-build
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=${TESSARY_HIGHWAY_PREFIX}
    -DCMAKE_INSTALL_LIBDIR=lib
    "-DCMAKE_CXX_FLAGS=${TESSARY_HIGHWAY_FLAGS}"
    -DBUILD_SHARED_LIBS=OFF -DHWY_FORCE_STATIC_LIBS=ON -DBUILD_TESTING=OFF -DHWY_ENABLE_TESTS=OFF
    -DHWY_ENABLE_CONTRIB=OFF -DHWY_ENABLE_EXAMPLES=OFF -DHWY_ENABLE_INSTALL=ON -DHWY_SYSTEM_GTEST=ON
  BUILD_COMMAND $(MAKE) hwy
  BUILD_BYPRODUCTS ${TESSARY_HIGHWAY_LIBRARY})
tessary_imported_library(highway highway_build ${TESSARY_HIGHWAY_LIBRARY} ${TESSARY_HIGHWAY_PREFIX}/include)
