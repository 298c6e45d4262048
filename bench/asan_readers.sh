#!/usr/bin/env bash
# The picture readers' tests (tests/decode/) built natively on Debian with AddressSanitizer and
# UndefinedBehaviorSanitizer and run there, so that a read or write outside a buffer stops the test with the
# sanitizer's report instead of passing unseen. Not part of CI; the same tests run under Wine in test_decode.
#
#   bash bench/asan_readers.sh [GTEST_FILTER]
#
# Installs g++ and GoogleTest's sources when missing. The readers and the tests must not need windows.h; what
# else of the pipeline they use natively is listed in SOURCES (bench/fuzz/ holds the native stand-ins).
# The outside test pictures and their references come from the program's build folder: run scripts/test.sh (or
# tessary_test_pictures and a build of test_decode) once first.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"

# The tests of the readers of our own (the library readers' tests need the libraries built natively too).
TESTS=(tests/decode/bmp_suite_test.cpp tests/decode/bmp_reader_test.cpp tests/decode/icon_reader_test.cpp)
SOURCES=(
  src/decode/bmp_reader.cpp src/decode/icon_reader.cpp src/decode/png_reader.cpp
  src/decode/picture_headers.cpp src/decode/picture_kinds.cpp src/base/image.cpp src/base/pixel_memory.cpp
  src/decode/pixel_alpha.cpp src/base/message.cpp bench/fuzz/error_stub.cpp
)
LIBS=(-lpng -lz)

TESSARY_PACKAGES=(g++ googletest libpng-dev)
tessary_install
OUT=$TESSARY_BUILD/asan_readers
mkdir -p "$OUT"
if [ ! -f "$OUT/libgtest.a" ]; then
  log "building GoogleTest natively"
  g++ -std=c++20 -O1 -g -fsanitize=address,undefined -I/usr/src/googletest/googletest/include \
    -I/usr/src/googletest/googletest -c /usr/src/googletest/googletest/src/gtest-all.cc -o "$OUT/gtest-all.o"
  g++ -std=c++20 -O1 -g -fsanitize=address,undefined -I/usr/src/googletest/googletest/include \
    -c /usr/src/googletest/googletest/src/gtest_main.cc -o "$OUT/gtest_main.o"
  ar rcs "$OUT/libgtest.a" "$OUT/gtest-all.o" "$OUT/gtest_main.o"
fi
log "building the readers' tests with the sanitizers"
files=()
for s in "${TESTS[@]}" "${SOURCES[@]}"; do [ -f "$TESSARY_ROOT/$s" ] && files+=("$TESSARY_ROOT/$s"); done
g++ -std=c++20 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer \
  -I"$TESSARY_ROOT/src" -I"$TESSARY_ROOT/tests" -I/usr/src/googletest/googletest/include \
  -DTESSARY_BINARY_DIR="\"$TESSARY_BUILD\"" -DTESSARY_SOURCE_DIR="\"$TESSARY_ROOT\"" \
  "${files[@]}" "$OUT/libgtest.a" "${LIBS[@]}" -lpthread -o "$OUT/readers_test"
log "running"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  "$OUT/readers_test" ${1:+--gtest_filter="$1"}
