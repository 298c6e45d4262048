# libde265 (HEVC decoding only: no encoder, no sample programs, no SDL) and libheif over it and dav1d
# (cmake/third_party/dav1d.cmake), for the HEIC and AVIF readers; libheif with no encoder, no other AV1 codec, no
# plugins loaded at run time and no example programs. Code that includes libheif/heif.h is compiled with
# LIBHEIF_STATIC_BUILD (tessary_heif brings it), or the header declares its functions dllimport.
tessary_library_source(DE265 libde265 CMakeLists.txt)
tessary_library_source(HEIF libheif CMakeLists.txt)
# libde265 with its POSIX threads over winpthreads, not its Windows kernel mutexes, which cost a Wine server call
# at every lock (cmake/libde265/posix_threads.h says how and why); __mingw_aligned_malloc for its planes.
set(TESSARY_DE265_FLAGS
    "-include ${CMAKE_SOURCE_DIR}/cmake/libde265/posix_threads.h -DHAVE___MINGW_ALIGNED_MALLOC")
set(TESSARY_DE265_PREFIX ${CMAKE_BINARY_DIR}/third_party/de265)
set(TESSARY_DE265_LIBRARY ${TESSARY_DE265_PREFIX}/lib/libde265.a)
ExternalProject_Add(libde265_build
  SOURCE_DIR ${TESSARY_DE265_SOURCE}
  BINARY_DIR ${CMAKE_BINARY_DIR}/third_party/de265-build
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=${TESSARY_DE265_PREFIX}
    -DCMAKE_INSTALL_LIBDIR=lib
    -DBUILD_SHARED_LIBS=OFF -DENABLE_SDL=OFF -DENABLE_DECODER=OFF -DENABLE_ENCODER=OFF
    "-DCMAKE_C_FLAGS=${TESSARY_DE265_FLAGS}" "-DCMAKE_CXX_FLAGS=${TESSARY_DE265_FLAGS}"
  BUILD_BYPRODUCTS ${TESSARY_DE265_LIBRARY})
ExternalProject_Add_StepDependencies(libde265_build build ${CMAKE_SOURCE_DIR}/cmake/libde265/posix_threads.h)
tessary_imported_library(de265 libde265_build ${TESSARY_DE265_LIBRARY} ${TESSARY_DE265_PREFIX}/include)

set(TESSARY_HEIF_PREFIX ${CMAKE_BINARY_DIR}/third_party/heif)
set(TESSARY_HEIF_LIBRARY ${TESSARY_HEIF_PREFIX}/lib/libheif.a)
ExternalProject_Add(libheif_build
  SOURCE_DIR ${TESSARY_HEIF_SOURCE}
  BINARY_DIR ${CMAKE_BINARY_DIR}/third_party/heif-build
  DEPENDS libde265_build dav1d_build
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=${TESSARY_HEIF_PREFIX}
    -DCMAKE_INSTALL_LIBDIR=lib
    -DCMAKE_PREFIX_PATH=${TESSARY_DE265_PREFIX}
    -DBUILD_SHARED_LIBS=OFF -DENABLE_PLUGIN_LOADING=OFF -DWITH_EXAMPLES=OFF -DBUILD_TESTING=OFF
    -DWITH_LIBDE265=ON -DWITH_LIBDE265_PLUGIN=OFF
    -DLIBDE265_INCLUDE_DIR=${TESSARY_DE265_PREFIX}/include -DLIBDE265_LIBRARY=${TESSARY_DE265_LIBRARY}
    -DWITH_DAV1D=ON -DWITH_DAV1D_PLUGIN=OFF
    -DDAV1D_INCLUDE_DIR=${TESSARY_DAV1D_PREFIX}/include -DDAV1D_LIBRARY=${TESSARY_DAV1D_LIBRARY}
    -DWITH_X265=OFF -DWITH_AOM_ENCODER=OFF -DWITH_AOM_DECODER=OFF -DWITH_SvtEnc=OFF -DWITH_RAV1E=OFF
  BUILD_BYPRODUCTS ${TESSARY_HEIF_LIBRARY})
tessary_imported_library(heif libheif_build ${TESSARY_HEIF_LIBRARY} ${TESSARY_HEIF_PREFIX}/include
  LINKS tessary_de265 tessary_dav1d DEFINITIONS LIBHEIF_STATIC_BUILD)
# libheif's calls to dav1d_open and de265_start_worker_threads go to the HEIF reader's, which gives each AV1 and
# HEVC decoder the decoder process's threads and limits (src/decode/kinds/heic.cpp).
set_target_properties(tessary_heif PROPERTIES INTERFACE_LINK_OPTIONS
                      "-Wl,--wrap=dav1d_open;-Wl,--wrap=de265_start_worker_threads")
