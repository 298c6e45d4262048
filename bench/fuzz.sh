#!/usr/bin/env bash
# Fuzzing of the parsers that read outside bytes (a server's answer, a picture file's own structure), each
# built natively on Debian as a libFuzzer target with AddressSanitizer and UndefinedBehaviorSanitizer, and
# run for a given time from a seed corpus of small valid inputs that this script makes. Not part of CI.
#
#   bash bench/fuzz.sh [SECONDS] [TARGET...]     (SECONDS per target, default 60; every target by default)
#
# Installs clang and its compiler runtime (libFuzzer, the sanitizers) with apt-get when missing. The picture
# libraries (zlib, libjpeg-turbo, libpng, libtiff, Little CMS; and for the HEIF targets libde265, dav1d and libheif)
# are the program's own Debian sources built natively with the same sanitizers and libFuzzer's coverage
# (bench/native_libraries.sh, shared with bench/asan_readers.sh), and every target links them. The readers share
# a picture's work over threads as in the decoder process, as many as the processors the run may use (taskset). Builds, corpora,
# logs and any finding go to $TESSARY_BUILD/fuzz/<target>/ (build/fuzz/ by default); the corpus grows from run
# to run. A finding is a file named crash-*, leak-*, timeout-* or oom-* there: reproduce it with
#   build/fuzz/<target>/fuzz-<target> build/fuzz/<target>/crash-...
# then fix the parser and keep the input as a case in the parser's normal tests (tests/<area>/).
#
# Adding a parser is one line in TARGETS below. A target is a windows.h-free function over the input's bytes:
#   name | header | call | its sources (under src/, space-separated) | seed kinds (space-separated) | link flags
# (the header is looked for under src/ and bench/fuzz/; the link flags, besides the picture libraries, may be left
# off; @heif there stands for libheif, libde265 and dav1d built natively as the program links them, with the linker's
# --wrap of their calls the program's build sets, so the HEIF readers run their own decoders before libheif's, their
# own YCbCr conversion in bands on threads and libde265's worker threads there as in the decoder process).
# The call is an expression over `bytes` (std::span<const std::uint8_t>), `text` (std::string_view),
# `utf16(bytes)` (the bytes as UTF-16LE wide text) and `lvalue(x)`; see bench/fuzz/harness.cpp. Throwing
# tessary::Error is a refusal and fine; anything else thrown, or any sanitizer report, is a finding.
# Seed kinds: http, version, exif, jpeg, bmp, ico, tiff, png, webp, gif, heic, avif, jxl, tiffs (made by make_seeds below), bmpsuite,
# icons, pngfiles and tifffiles (Pillow's test pictures, when fetched, and for TIFF libtiff's own from its source).
# For example, a header
# check of icon files written as `Size check_icon_header(std::span<const std::uint8_t>)` would be
#   "icon_header|pipeline/icon_header.h|tessary::decode::check_icon_header(bytes)|pipeline/icon_header.cpp|ico"
# A picture kind's file (src/decode/kinds/) builds with decode/kinds/kind.cpp beside it, never the kinds' table.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
source "$(dirname "$0")/native_libraries.sh"

TARGETS=(
  "http_reader|web/http_reader.h|tessary::web::read_response(lvalue(tessary::web::StringSource(text, 7)))|web/http_reader.cpp|http"
  "version_file|web/version_file.h|tessary::web::decide_update(utf16(bytes))|web/version_file.cpp|version"
  "exif|decode/exif.h|tessary::decode::exif_orientation(bytes)|decode/exif.cpp|exif"
  "picture_headers|header_checks.h|(tessary::decode::check_bitmap_header(bytes), tessary::decode::check_tiff_header(bytes), tessary::decode::check_icon_header(bytes), tessary::decode::check_png_header(bytes), tessary::decode::check_webp_header(bytes), tessary::decode::check_gif_header(bytes), tessary::decode::check_heic_header(bytes))|decode/kinds/bmp.cpp decode/kinds/tiff.cpp decode/kinds/icon.cpp decode/kinds/png.cpp decode/kinds/webp.cpp decode/kinds/gif.cpp decode/kinds/heic.cpp decode/kinds/heic_grid.cpp decode/kinds/heif_ycbcr.cpp decode/kinds/kind.cpp pixels/image.cpp pixels/pixel_memory.cpp decode/pixel_alpha.cpp decode/colour_profile.cpp|bmp ico tiff heic|-lwebpdemux -lwebp -lgif @heif"
  "jpeg_decode|jpeg_target.h|tessary::fuzz::decode_jpeg(bytes)|decode/kinds/jpeg.cpp decode/exif.cpp decode/kinds/kind.cpp pixels/image.cpp pixels/pixel_memory.cpp decode/pixel_alpha.cpp decode/colour_profile.cpp|jpeg"
  "png_decode|library_targets.h|tessary::fuzz::decode_png(bytes)|decode/kinds/png.cpp decode/kinds/kind.cpp pixels/image.cpp pixels/pixel_memory.cpp decode/pixel_alpha.cpp decode/colour_profile.cpp|png pngfiles"
  "tiff_decode|library_targets.h|tessary::fuzz::decode_tiff(bytes)|decode/kinds/tiff.cpp decode/kinds/kind.cpp pixels/image.cpp pixels/pixel_memory.cpp decode/pixel_alpha.cpp decode/colour_profile.cpp|tiff tiffs tifffiles"
  "webp_decode|library_targets.h|tessary::fuzz::decode_webp(bytes)|decode/kinds/webp.cpp decode/kinds/kind.cpp pixels/image.cpp pixels/pixel_memory.cpp decode/pixel_alpha.cpp decode/colour_profile.cpp|webp|-lwebpdemux -lwebp"
  "gif_decode|library_targets.h|tessary::fuzz::decode_gif(bytes)|decode/kinds/gif.cpp decode/kinds/kind.cpp pixels/image.cpp pixels/pixel_memory.cpp decode/pixel_alpha.cpp|gif|-lgif"
  "heic_decode|library_targets.h|tessary::fuzz::decode_heic(bytes)|decode/kinds/heic.cpp decode/kinds/heic_grid.cpp decode/kinds/heif_ycbcr.cpp decode/kinds/kind.cpp pixels/image.cpp pixels/pixel_memory.cpp decode/pixel_alpha.cpp decode/colour_profile.cpp|heic|@heif"
  "avif_decode|library_targets.h|tessary::fuzz::decode_avif(bytes)|decode/kinds/avif.cpp decode/kinds/heic.cpp decode/kinds/heic_grid.cpp decode/kinds/heif_ycbcr.cpp decode/kinds/kind.cpp pixels/image.cpp pixels/pixel_memory.cpp decode/pixel_alpha.cpp decode/colour_profile.cpp|avif|@heif"
  "jxl_decode|library_targets.h|tessary::fuzz::decode_jxl(bytes)|decode/kinds/jxl.cpp decode/kinds/kind.cpp pixels/image.cpp pixels/pixel_memory.cpp decode/pixel_alpha.cpp decode/colour_profile.cpp|jxl|-ljxl -ljxl_threads"
  "bmp_decode|reader_targets.h|tessary::fuzz::decode_bmp(bytes)|decode/kinds/bmp.cpp decode/kinds/kind.cpp pixels/image.cpp pixels/pixel_memory.cpp decode/pixel_alpha.cpp|bmp bmpsuite"
  "icon_decode|reader_targets.h|tessary::fuzz::decode_icon(bytes)|decode/kinds/icon.cpp decode/kinds/bmp.cpp decode/kinds/png.cpp decode/kinds/kind.cpp pixels/image.cpp pixels/pixel_memory.cpp decode/pixel_alpha.cpp decode/colour_profile.cpp|ico icons"
)

SECONDS_EACH=${1:-60}
[ $# -gt 0 ] && shift
OUT=$TESSARY_BUILD/fuzz

fuzz_install() {
  # Its own list, for this function only; WebP, GIF and JPEG XL from Debian's native packages of the same upstream
  # versions (libheif, libde265 and dav1d are built, bench/native_libraries.sh; meson for dav1d), and the tools that
  # make the seeds.
  local TESSARY_PACKAGES=(clang cmake make imagemagick python3 libwebp-dev webp libgif-dev meson ninja-build
                          libheif-examples libavif-bin libjxl-dev libjxl-tools)
  tessary_install
  local major
  major=$(clang --version | sed -n 's/.*clang version \([0-9]*\)\..*/\1/p' | head -n 1)
  TESSARY_PACKAGES=("libclang-rt-$major-dev")
  tessary_install
}

# Small valid inputs of a kind, into folder $2.
make_seeds() {
  local kind=$1 dir=$2
  mkdir -p "$dir"
  case $kind in
    http)
      printf 'HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 42\r\n\r\n1.1\r\nhttp://www.tessary.example/download\r\n' >"$dir/length"
      printf 'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n1.1\r\r\n1f;x=y\r\nhttp://www.tessary.example/down\r\n5\r\nload\n\r\n0\r\nX-Trailer: 1\r\n\r\n' >"$dir/chunked"
      printf 'HTTP/1.0 200 OK\r\nContent-Type: text/plain; charset=gbk\r\n\r\n1.1\r\nhttp://a/\r\n' >"$dir/to-close"
      printf 'HTTP/1.1 204 No Content\r\n\r\n' >"$dir/no-content"
      printf 'HTTP/1.1 404 Not Found\nContent-Length: 0\n\n' >"$dir/not-found" ;;
    version)
      printf '1.1\r\nhttp://www.tessary.example/download\r\n' | iconv -f UTF-8 -t UTF-16LE >"$dir/newer"
      printf '1.0\r\n' | iconv -f UTF-8 -t UTF-16LE >"$dir/current"
      printf '\xef\xbb\xbf2.0\nhttps://[::1]:8080/x?a=b#c\nmore\n' | iconv -f UTF-8 -t UTF-16LE >"$dir/bom" ;;
    png)
      # The program's own generated files of every colour type and depth, when the build made them.
      if [ -d "$TESSARY_BUILD/png_files" ]; then cp "$TESSARY_BUILD"/png_files/*.png "$dir/"; fi
      convert-im6.q16 -size 6x4 gradient:red-blue "$dir/small.png"
      convert-im6.q16 -size 9x5 gradient:red-blue -alpha set -channel A -evaluate set 40% -interlace PNG "$dir/alpha-adam7.png" ;;
    webp)
      # The program's generated WebP files (not the one of 100,000 frames), when the build made them.
      if [ -d "$TESSARY_BUILD/format_files" ]; then
        find "$TESSARY_BUILD/format_files" -maxdepth 1 -name 'webp-*.webp' ! -name '*100000*' -exec cp {} "$dir/" \;
      fi
      convert-im6.q16 -size 9x5 gradient:red-blue "$dir/small.png"
      cwebp -quiet -lossless "$dir/small.png" -o "$dir/lossless.webp"
      cwebp -quiet -q 50 "$dir/small.png" -o "$dir/lossy.webp"
      rm "$dir/small.png" ;;
    gif)
      # The program's generated GIF files (not the one of 100,000 frames), when the build made them.
      if [ -d "$TESSARY_BUILD/format_files" ]; then
        find "$TESSARY_BUILD/format_files" -maxdepth 1 -name 'gif-*.gif' ! -name '*100000*' -exec cp {} "$dir/" \;
      fi
      convert-im6.q16 -size 9x5 gradient:red-blue "$dir/small.gif"
      convert-im6.q16 -size 9x5 gradient:red-blue -interlace GIF "$dir/interlaced.gif" ;;
    heic)
      # The program's generated HEIC files and the hostile ones, when the build made them (not the grids of thousands
      # of tiles, nor those of 108 and 200 megapixels, seconds each; nor the grid of grids, whose 2000 tiles decoded
      # before libheif's budget refuses it take minutes under the sanitizers).
      if [ -d "$TESSARY_BUILD/format_files" ]; then
        find "$TESSARY_BUILD/format_files" -maxdepth 2 \( -name '*.heic' -o -name '*.heif' \) ! -name '*-tiles.heic' ! -name '*mp*.heic' \
          ! -name '*-grid-of-grids.heic' \
          -exec cp {} "$dir/" \;
      fi
      convert-im6.q16 -size 9x5 gradient:red-blue "$dir/small.png"
      heif-enc -q 50 "$dir/small.png" -o "$dir/small.heic" >/dev/null
      rm "$dir/small.png" ;;
    avif)
      # The program's generated AVIF files and the hostile ones (not the large grids and the long sequence), when
      # the build made them.
      if [ -d "$TESSARY_BUILD/avif_files" ]; then
        find "$TESSARY_BUILD/avif_files" -maxdepth 2 -name '*.avif' ! -name '*-tiles.avif' ! -name '*-frames.avif' \
          -exec cp {} "$dir/" \;
      fi
      convert-im6.q16 -size 9x5 gradient:red-blue "$dir/small.png"
      avifenc -s 8 -y 420 "$dir/small.png" "$dir/small.avif" >/dev/null
      rm "$dir/small.png" ;;
    jxl)
      # The program's generated JPEG XL files and the hostile ones but the animation of 65,535 frames, when the
      # build made them.
      if [ -d "$TESSARY_BUILD/jxl_files" ]; then
        find "$TESSARY_BUILD/jxl_files" -maxdepth 2 -name '*.jxl' ! -name '*-65535-frames.jxl' -exec cp {} "$dir/" \;
      fi
      convert-im6.q16 -size 9x5 gradient:red-blue "$dir/small.png"
      cjxl -d 1 "$dir/small.png" "$dir/small.jxl" >/dev/null 2>&1
      cjxl -d 0 "$dir/small.png" "$dir/small-lossless.jxl" >/dev/null 2>&1
      rm "$dir/small.png" ;;
    tiffs)
      # Small TIFF files of several layouts and compressions.
      convert-im6.q16 -size 9x5 gradient:red-blue -compress LZW "$dir/lzw.tif"
      convert-im6.q16 -size 9x5 gradient:red-blue -compress Zip -depth 16 "$dir/deflate16.tif"
      convert-im6.q16 -size 9x5 gradient:red-blue -compress JPEG "$dir/jpeg.tif"
      convert-im6.q16 -size 9x5 gradient:red-blue -compress RLE -interlace Plane "$dir/packbits-planes.tif"
      convert-im6.q16 -size 9x5 gradient:white-black -monochrome -compress Group4 "$dir/g4.tif"
      convert-im6.q16 -size 9x5 gradient:red-blue -alpha set -channel A -evaluate set 40% -define tiff:tile-geometry=8x8 "$dir/tiled-alpha.tif" ;;
    jpeg | bmp | tiff | ico)
      local ext=$kind
      [ "$kind" = jpeg ] && ext=jpg
      convert-im6.q16 -size 6x4 gradient:red-blue "$dir/small.$ext"
      convert-im6.q16 -size 1x1 xc:white "$dir/one.$ext"
      if [ "$kind" = jpeg ]; then
        convert-im6.q16 -size 24x16 plasma:fractal -seed 7 -interlace Plane "$dir/progressive.jpg"
        convert-im6.q16 -size 17x9 gradient:white-black -colorspace Gray "$dir/grey.jpg"
      fi ;;
    bmpsuite | icons | pngfiles | tifffiles)
      # Pillow's test pictures, when scripts/lib.sh's tessary_test_pictures has fetched them; libtiff's from the
      # unpacked source.
      local images=$TESSARY_BUILD/test_pictures/pillow/Tests/images
      if [ "$kind" = bmpsuite ] && [ -d "$images/bmp" ]; then cp "$images"/bmp/[gqb]/*.bmp "$dir/"; fi
      if [ "$kind" = icons ] && [ -d "$images" ]; then cp "$images"/*.ico "$dir/"; fi
      if [ "$kind" = pngfiles ] && [ -d "$images" ]; then cp "$images"/*.png "$images"/apng/*.png "$dir/"; fi
      if [ "$kind" = tifffiles ]; then
        [ -d "$images" ] && cp "$images"/*.tif "$images"/*.tiff "$dir/"
        cp "$TESSARY_TIFF_SOURCE"/test/images/*.tif* "$dir/" 2>/dev/null || true
      fi ;;
    exif)
      python3 - "$dir" <<'PY'
import struct, sys
def app1(order, orientation):
    e = '<' if order == b'II' else '>'
    tiff = order + struct.pack(e + 'HI', 42, 8) + struct.pack(e + 'H', 1)
    tiff += struct.pack(e + 'HHIHH', 0x0112, 3, 1, orientation, 0) + struct.pack(e + 'I', 0)
    return b'Exif\0\0' + tiff
for name, data in (('ii6', app1(b'II', 6)), ('mm3', app1(b'MM', 3)), ('ii1', app1(b'II', 1))):
    open(sys.argv[1] + '/' + name, 'wb').write(data)
PY
      ;;
    *) log "unknown seed kind $kind"; return 1 ;;
  esac
}

build_target() {
  local name=$1 header=$2 call=$3 sources=$4 link=$5 dir=$OUT/$1
  mkdir -p "$dir"
  {
    echo "#define TESSARY_FUZZ_HEADER \"$header\""
    echo "#define TESSARY_FUZZ_CALL $call"
  } >"$dir/target.h"
  local files=() s
  for s in $sources; do files+=("$TESSARY_ROOT/src/$s"); done
  clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$TESSARY_NATIVE/include" -I"$TESSARY_ROOT/src" -I"$TESSARY_ROOT/bench/fuzz" -I"$TESSARY_BUILD/generated" \
    -include "$dir/target.h" "$TESSARY_ROOT/bench/fuzz/harness.cpp" "$TESSARY_ROOT/bench/fuzz/error_stub.cpp" \
    "$TESSARY_ROOT/bench/fuzz/processors_stub.cpp" "$TESSARY_ROOT/src/base/message.cpp" "${files[@]}" \
    -o "$dir/fuzz-$name" ${link//@heif/$TESSARY_NATIVE_HEIF_LIBS} $TESSARY_NATIVE_LIBS
}

# Runs one target; prints its result line.
run_target() {
  local name=$1 kinds=$2 dir=$OUT/$1 kind
  mkdir -p "$dir/corpus"
  for kind in $kinds; do make_seeds "$kind" "$dir/seeds/$kind"; done
  local before
  before=$(find "$dir" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  local status=0
  UBSAN_OPTIONS=$TESSARY_NATIVE_UBSAN_OPTIONS LSAN_OPTIONS=suppressions=$TESSARY_ROOT/bench/fuzz/lsan_suppressions.txt \
    "$dir/fuzz-$name" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$dir/" "$dir/corpus" "$dir"/seeds/* >"$dir/log.txt" 2>&1 || status=$?
  local execs findings
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log.txt" | tail -n 1)
  findings=$(( $(find "$dir" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l) - before ))
  printf '%-16s %6s s  %12s executions  %3s findings  corpus %5s  exit %s\n' "$name" "$SECONDS_EACH" "${execs:-?}" \
    "$findings" "$(find "$dir/corpus" -type f | wc -l)" "$status"
  [ "$status" -eq 0 ] && [ "$findings" -eq 0 ]
}

fuzz_install
tessary_native_libraries
tessary_native_heif
# build_config.h (the program's version, from CMake's project() line) is generated when the program's build
# folder is configured; the native builds take it from there.
if [ ! -f "$TESSARY_BUILD/generated/build_config.h" ]; then
  tessary_install
  tessary_configure
fi
wanted=("$@")
failed=0
results=()
for line in "${TARGETS[@]}"; do
  IFS='|' read -r name header call sources kinds link <<<"$line"
  if [ ${#wanted[@]} -gt 0 ] && [[ ! " ${wanted[*]} " == *" $name "* ]]; then continue; fi
  log "building $name"
  build_target "$name" "$header" "$call" "$sources" "$link"
  log "running $name for $SECONDS_EACH s"
  if result=$(run_target "$name" "$kinds"); then :; else failed=1; fi
  results+=("$result")
done
printf '%s\n' "${results[@]}"
if [ "$failed" -ne 0 ]; then
  log "findings: see the crash-*/leak-*/timeout-*/oom-* files and log.txt under $OUT/<target>/"
  exit 1
fi
