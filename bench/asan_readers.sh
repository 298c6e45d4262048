#!/usr/bin/env bash
# The picture readers' tests (tests/decode/) built natively on Debian with AddressSanitizer and
# UndefinedBehaviorSanitizer and run there, so that a read or write outside a buffer stops the test with the
# sanitizer's report instead of passing unseen. Not part of CI; the same tests run under Wine in test_decode.
#
#   bash bench/asan_readers.sh [GTEST_FILTER]
#
# Installs clang, its runtime and GoogleTest's sources when missing. The readers and the tests must not need
# windows.h; what else of the pipeline they use natively is listed in SOURCES (bench/fuzz/ holds the native
# stand-ins). The PNG and TIFF readers run over zlib, libpng, libtiff and libjpeg-turbo built natively with the
# same sanitizers from the program's own Debian sources (bench/native_libraries.sh, shared with bench/fuzz.sh).
# The outside test pictures, the generated PNG files and the references come from the program's build folder:
# run scripts/test.sh (or tessary_test_pictures and a build of test_decode) once first.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
source "$(dirname "$0")/native_libraries.sh"

TESTS=(
  tests/decode/bmp_suite_test.cpp tests/decode/bmp_reader_test.cpp tests/decode/icon_reader_test.cpp
  tests/decode/png_reader_test.cpp tests/decode/tiff_reader_test.cpp
)
SOURCES=(
  src/decode/kinds/bmp.cpp src/decode/kinds/icon.cpp src/decode/kinds/png.cpp src/decode/kinds/tiff.cpp
  src/decode/kinds/kind.cpp src/pixels/image.cpp src/pixels/pixel_memory.cpp
  src/decode/pixel_alpha.cpp src/decode/colour_profile.cpp src/base/message.cpp bench/fuzz/error_stub.cpp
)
FLAGS=(-std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined)

TESSARY_PACKAGES=(clang cmake make googletest)
tessary_install
major=$(clang --version | sed -n 's/.*clang version \([0-9]*\)\..*/\1/p' | head -n 1)
TESSARY_PACKAGES=("libclang-rt-$major-dev")
tessary_install
tessary_native_libraries
OUT=$TESSARY_BUILD/asan_readers
mkdir -p "$OUT"
if [ ! -f "$OUT/libgtest.a" ] || [ "$(cat "$OUT/gtest-made-by.txt" 2>/dev/null)" != "clang++ ${FLAGS[*]}" ]; then
  log "building GoogleTest natively"
  clang++ "${FLAGS[@]}" -I/usr/src/googletest/googletest/include -I/usr/src/googletest/googletest \
    -c /usr/src/googletest/googletest/src/gtest-all.cc -o "$OUT/gtest-all.o"
  clang++ "${FLAGS[@]}" -I/usr/src/googletest/googletest/include \
    -c /usr/src/googletest/googletest/src/gtest_main.cc -o "$OUT/gtest_main.o"
  rm -f "$OUT/libgtest.a"
  ar rcs "$OUT/libgtest.a" "$OUT/gtest-all.o" "$OUT/gtest_main.o"
  echo "clang++ ${FLAGS[*]}" >"$OUT/gtest-made-by.txt"
fi
log "building the readers' tests with the sanitizers"
files=()
for s in "${TESTS[@]}" "${SOURCES[@]}"; do [ -f "$TESSARY_ROOT/$s" ] && files+=("$TESSARY_ROOT/$s"); done
# The native libraries' headers come before the system's.
clang++ "${FLAGS[@]}" -I"$TESSARY_NATIVE/include" -I"$TESSARY_ROOT/src" -I"$TESSARY_ROOT/tests" \
  -I/usr/src/googletest/googletest/include \
  -DTESSARY_BINARY_DIR="\"$TESSARY_BUILD\"" -DTESSARY_SOURCE_DIR="\"$TESSARY_ROOT\"" \
  "${files[@]}" "$OUT/libgtest.a" $TESSARY_NATIVE_LIBS -lpthread -o "$OUT/readers_test"
log "running"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=$TESSARY_NATIVE_UBSAN_OPTIONS \
  "$OUT/readers_test" ${1:+--gtest_filter="$1"}
