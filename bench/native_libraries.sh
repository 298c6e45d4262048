# The picture libraries built natively on Debian with the sanitizers, for the native builds of bench/fuzz.sh and
# bench/asan_readers.sh: zlib, libjpeg-turbo, libpng, libtiff and Little CMS from the same unpacked Debian sources the
# program's build uses (build/third_party/, see scripts/lib.sh), static, with the codecs the program's build turns
# on (CMakeLists.txt), compiled by clang with AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's
# coverage, so a read outside a buffer shows inside the libraries too and the fuzzer is guided through their code.
# One build serves both scripts. Sourced after scripts/lib.sh.
#
#   tessary_native_libraries    builds what is missing into $TESSARY_BUILD/native/ (include/, lib/) and sets
#                               TESSARY_NATIVE (that folder) and TESSARY_NATIVE_LIBS (the link flags)
#   tessary_native_heif         after it: libde265, dav1d and libheif the same way, static, as the program's
#                               build makes them (cmake/third_party/heif.cmake, dav1d.cmake; dav1d without its
#                               assembly), and sets TESSARY_NATIVE_HEIF_LIBS (their link flags, with the linker's
#                               --wrap of dav1d_open and de265_start_worker_threads the program's build sets):
#                               linked statically, libheif's own decoders are there for the readers' converting
#                               ones to be put before, and its calls reach the readers' wrappers, as in the program
#   TESSARY_NATIVE_UBSAN_OPTIONS   UBSAN_OPTIONS for a program linked with them
#
# Needs clang and its runtime (libclang-rt-N-dev), cmake and make: the callers install them.

TESSARY_NATIVE_CFLAGS="-g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fsanitize=fuzzer-no-link"
# For the programs linked with them: UndefinedBehaviorSanitizer's reports of the libraries' own deliberate ways
# (bench/fuzz/ubsan_suppressions.txt says which and why) left out; every other report stands.
TESSARY_NATIVE_UBSAN_OPTIONS="print_stacktrace=1:suppressions=$TESSARY_ROOT/bench/fuzz/ubsan_suppressions.txt"

tessary_native_libraries() {
  tessary_library_sources
  TESSARY_NATIVE=$TESSARY_BUILD/native
  TESSARY_NATIVE_LIBS="$TESSARY_NATIVE/lib/libtiff.a $TESSARY_NATIVE/lib/libpng16.a $TESSARY_NATIVE/lib/libjpeg.a $TESSARY_NATIVE/lib/libz.a $TESSARY_NATIVE/lib/liblcms2.a -lm"
  # Built again when the flags or the sources change.
  local made="$TESSARY_NATIVE_CFLAGS|$TESSARY_JPEG_SOURCE|$TESSARY_ZLIB_SOURCE|$TESSARY_PNG_SOURCE|$TESSARY_TIFF_SOURCE|$TESSARY_LCMS2_SOURCE"
  if [ -f "$TESSARY_NATIVE/made-from.txt" ] && [ "$(cat "$TESSARY_NATIVE/made-from.txt")" = "$made" ]; then
    return 0
  fi
  log "building zlib, libjpeg-turbo, libpng, libtiff and Little CMS natively with the sanitizers"
  rm -rf "$TESSARY_NATIVE"
  mkdir -p "$TESSARY_NATIVE/include" "$TESSARY_NATIVE/lib"
  local n=$TESSARY_NATIVE jobs
  jobs=$(nproc)
  # Every library the same way: clang, the flags above, no build type of its own (so no -O3 or -DNDEBUG on top).
  native_cmake() {
    local source=$1 build=$2
    shift 2
    cmake -S "$source" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_C_FLAGS="$TESSARY_NATIVE_CFLAGS" \
      -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX="$n" "$@" >"$build.log" 2>&1 ||
      { cat "$build.log" >&2; return 1; }
  }
  native_make() {
    make -C "$1" -j "$jobs" "$2" >>"$1.log" 2>&1 || { tail -n 40 "$1.log" >&2; return 1; }
  }
  # zlib: its files compiled here (its CMake build wants the Windows resource file Debian's source leaves out),
  # with its own zconf.h.
  mkdir -p "$n/zlib-build"
  local f
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite inflate infback inftrees inffast trees uncompr \
    zutil; do
    clang $TESSARY_NATIVE_CFLAGS -DHAVE_UNISTD_H -c "$TESSARY_ZLIB_SOURCE/$f.c" -o "$n/zlib-build/$f.o" &
  done
  wait
  ar rcs "$n/lib/libz.a" "$n"/zlib-build/*.o
  cp "$TESSARY_ZLIB_SOURCE/zconf.h.in" "$n/include/zconf.h"
  cp "$TESSARY_ZLIB_SOURCE/zlib.h" "$n/include/"
  # libjpeg-turbo, for libtiff's JPEG codecs and the JPEG decoder: 8-bit, arithmetic coding, without its SIMD
  # code (assembly the sanitizers cannot see into; the C code gives the same pixels).
  native_cmake "$TESSARY_JPEG_SOURCE" "$n/jpeg-build" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
    -DWITH_12BIT=OFF -DWITH_ARITH_DEC=ON -DWITH_ARITH_ENC=ON -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
  native_make "$n/jpeg-build" jpeg-static
  cp "$n/jpeg-build/libjpeg.a" "$n/lib/"
  cp "$n/jpeg-build/jconfig.h" "$TESSARY_JPEG_SOURCE"/{jpeglib.h,jmorecfg.h,jerror.h} "$n/include/"
  native_cmake "$TESSARY_PNG_SOURCE" "$n/png-build" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF \
    -DPNG_TESTS=OFF -DZLIB_LIBRARY="$n/lib/libz.a" -DZLIB_INCLUDE_DIR="$n/include"
  native_make "$n/png-build" png_static
  cp "$n/png-build/libpng16.a" "$n/lib/"
  cp "$n/png-build/pnglibconf.h" "$TESSARY_PNG_SOURCE"/{png.h,pngconf.h} "$n/include/"
  native_cmake "$TESSARY_TIFF_SOURCE" "$n/tiff-build" -DBUILD_SHARED_LIBS=OFF -Dtiff-tools=OFF -Dtiff-tests=OFF \
    -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dcxx=OFF \
    -Dzlib=ON -Djpeg=ON -Dold-jpeg=ON -Dpixarlog=ON -Dccitt=ON -Dpackbits=ON -Dlzw=ON \
    -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Djbig=OFF -Dlerc=OFF -Dlibdeflate=OFF -Djpeg12=OFF \
    -DZLIB_LIBRARY="$n/lib/libz.a" -DZLIB_LIBRARY_RELEASE="$n/lib/libz.a" -DZLIB_INCLUDE_DIR="$n/include" \
    -DJPEG_LIBRARY="$n/lib/libjpeg.a" -DJPEG_LIBRARY_RELEASE="$n/lib/libjpeg.a" -DJPEG_INCLUDE_DIR="$n/include"
  native_make "$n/tiff-build" tiff
  cp "$n/tiff-build/libtiff/libtiff.a" "$n/lib/"
  cp "$n/tiff-build/libtiff/tiffconf.h" "$TESSARY_TIFF_SOURCE"/libtiff/{tiffvers.h,tiff.h,tiffio.h} "$n/include/"
  # Little CMS through the program's own small build of it (cmake/lcms2), for the readers' colour step.
  native_cmake "$TESSARY_ROOT/cmake/lcms2" "$n/lcms2-build" -DLCMS2_SOURCE="$TESSARY_LCMS2_SOURCE"
  native_make "$n/lcms2-build" lcms2
  cp "$n/lcms2-build/liblcms2.a" "$n/lib/"
  cp "$TESSARY_LCMS2_SOURCE"/include/{lcms2.h,lcms2_plugin.h} "$n/include/"
  echo "$made" >"$n/made-from.txt"
}

tessary_native_heif() {
  local n=$TESSARY_NATIVE jobs
  jobs=${TESSARY_JOBS:-$(nproc)}
  TESSARY_NATIVE_HEIF_LIBS="-Wl,--wrap=dav1d_open -Wl,--wrap=de265_start_worker_threads $n/lib/libheif.a $n/lib/libde265.a $n/lib/libdav1d.a -lpthread -ldl"
  local made="$TESSARY_NATIVE_CFLAGS|$TESSARY_DE265_SOURCE|$TESSARY_DAV1D_SOURCE|$TESSARY_HEIF_SOURCE"
  if [ -f "$n/heif-made-from.txt" ] && [ "$(cat "$n/heif-made-from.txt")" = "$made" ]; then
    return 0
  fi
  log "building libde265, dav1d and libheif natively with the sanitizers"
  rm -rf "$n/de265-build" "$n/dav1d-build" "$n/heif-build" "$n/include/libheif" "$n/include/libde265" "$n/include/dav1d"
  local cmake_common=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_FLAGS="$TESSARY_NATIVE_CFLAGS"
                      -DCMAKE_CXX_FLAGS="$TESSARY_NATIVE_CFLAGS" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX="$n"
                      -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF)
  cmake -S "$TESSARY_DE265_SOURCE" -B "$n/de265-build" "${cmake_common[@]}" -DENABLE_SDL=OFF -DENABLE_DECODER=OFF \
    -DENABLE_ENCODER=OFF >"$n/de265-build.log" 2>&1 || { cat "$n/de265-build.log" >&2; return 1; }
  { make -C "$n/de265-build" -j "$jobs" install >>"$n/de265-build.log" 2>&1; } ||
    { tail -n 40 "$n/de265-build.log" >&2; return 1; }
  # dav1d's meson build: 8 and 16 bits, no assembly (the sanitizers see into its C code), no tools.
  { CC=clang CFLAGS="$TESSARY_NATIVE_CFLAGS" LDFLAGS="-fsanitize=address,undefined" \
      meson setup "$n/dav1d-build" "$TESSARY_DAV1D_SOURCE" --prefix "$n" --libdir lib --buildtype plain \
      -Db_ndebug=true -Ddefault_library=static -Dbitdepths=8,16 -Denable_asm=false -Denable_tools=false \
      -Denable_tests=false -Denable_examples=false -Denable_docs=false -Dlogging=false -Dxxhash_muxer=disabled &&
      ninja -C "$n/dav1d-build" -j "$jobs" install; } >"$n/dav1d-build.log" 2>&1 ||
    { tail -n 40 "$n/dav1d-build.log" >&2; return 1; }
  cmake -S "$TESSARY_HEIF_SOURCE" -B "$n/heif-build" "${cmake_common[@]}" -DCMAKE_PREFIX_PATH="$n" \
    -DENABLE_PLUGIN_LOADING=OFF -DWITH_EXAMPLES=OFF -DBUILD_TESTING=OFF \
    -DWITH_LIBDE265=ON -DWITH_LIBDE265_PLUGIN=OFF -DLIBDE265_INCLUDE_DIR="$n/include" \
    -DLIBDE265_LIBRARY="$n/lib/libde265.a" -DWITH_DAV1D=ON -DWITH_DAV1D_PLUGIN=OFF -DDAV1D_INCLUDE_DIR="$n/include" \
    -DDAV1D_LIBRARY="$n/lib/libdav1d.a" -DWITH_X265=OFF -DWITH_AOM_ENCODER=OFF -DWITH_AOM_DECODER=OFF \
    -DWITH_SvtEnc=OFF -DWITH_RAV1E=OFF >"$n/heif-build.log" 2>&1 || { cat "$n/heif-build.log" >&2; return 1; }
  { make -C "$n/heif-build" -j "$jobs" install >>"$n/heif-build.log" 2>&1; } ||
    { tail -n 40 "$n/heif-build.log" >&2; return 1; }
  echo "$made" >"$n/heif-made-from.txt"
}
