# dlib, for its HOG frontal face detector (the model is compiled in: no data file), built from Debian's source
# package through the CMake build of its inner dlib/ folder, as a static library with no GUI, no BLAS or LAPACK,
# no CUDA, no SQLite and no picture codecs of its own (the decoder process hands it pixels). Debian's packaging
# names the library's version for its soname, which the configuration asks for. Default CPU flags: dlib's own
# choice of AVX made the detector slower, not faster.
tessary_library_source(DLIB dlib dlib/CMakeLists.txt)
set(TESSARY_DLIB_PREFIX ${CMAKE_BINARY_DIR}/third_party/dlib)
set(TESSARY_DLIB_LIBRARY ${TESSARY_DLIB_PREFIX}/lib/libdlib.a)
ExternalProject_Add(dlib_build
  SOURCE_DIR ${TESSARY_DLIB_SOURCE}/dlib
  BINARY_DIR ${CMAKE_BINARY_DIR}/third_party/dlib-build
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=${TESSARY_DLIB_PREFIX}
    -DCMAKE_INSTALL_LIBDIR=lib
    -DBUILD_SHARED_LIBS=OFF -DSOVERSION=19.24.0
    -DDLIB_NO_GUI_SUPPORT=ON -DDLIB_USE_BLAS=OFF -DDLIB_USE_LAPACK=OFF -DDLIB_USE_CUDA=OFF
    -DDLIB_JPEG_SUPPORT=OFF -DDLIB_PNG_SUPPORT=OFF -DDLIB_GIF_SUPPORT=OFF -DDLIB_WEBP_SUPPORT=OFF
    -DDLIB_LINK_WITH_SQLITE3=OFF -DDLIB_USE_MKL_FFT=OFF -DDLIB_USE_FFMPEG=OFF
  BUILD_BYPRODUCTS ${TESSARY_DLIB_LIBRARY})
tessary_imported_library(dlib dlib_build ${TESSARY_DLIB_LIBRARY} ${TESSARY_DLIB_PREFIX}/include)

# The detector's model as dlib serialises it. dlib's header holds it compressed and expands it in about 180 ms, in
# every decoder process that looks for faces; the build expands it once instead, with a small program of the
# project's (dlib_model.cpp) built by the build machine's own compiler from the package's headers, into a header
# of the build folder that the detector compiles in (TESSARY_DLIB_MODEL_DIR, the target dlib_model).
find_program(TESSARY_HOST_CXX NAMES g++ c++ REQUIRED)
set(TESSARY_DLIB_MODEL_DIR ${CMAKE_BINARY_DIR}/generated)
set(TESSARY_DLIB_MODEL ${TESSARY_DLIB_MODEL_DIR}/dlib_frontal_faces.inc)
add_custom_command(OUTPUT ${TESSARY_DLIB_MODEL}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSARY_DLIB_MODEL_DIR}
  COMMAND ${TESSARY_HOST_CXX} -O1 -std=c++17 -DDLIB_NO_GUI_SUPPORT -DDLIB_DISABLE_ASSERTS -I${TESSARY_DLIB_SOURCE}
          ${CMAKE_CURRENT_LIST_DIR}/dlib_model.cpp ${TESSARY_DLIB_SOURCE}/dlib/base64/base64_kernel_1.cpp
          ${TESSARY_DLIB_SOURCE}/dlib/entropy_decoder/entropy_decoder_kernel_2.cpp
          ${TESSARY_DLIB_SOURCE}/dlib/entropy_encoder/entropy_encoder_kernel_2.cpp
          -o ${TESSARY_DLIB_MODEL_DIR}/dlib_model
  COMMAND ${TESSARY_DLIB_MODEL_DIR}/dlib_model ${TESSARY_DLIB_MODEL}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/dlib_model.cpp
  VERBATIM)
add_custom_target(dlib_model DEPENDS ${TESSARY_DLIB_MODEL})
