#!/usr/bin/env bash
# The road of one picture, timed: Tessary's own bench (bench/tessary_bench.cpp) under Wine beside ImageMagick
# doing the same work and a plain djpeg full decode of the same file, on generated photo-like JPEGs.
#
#   scripts/bench.sh [RUNS]        (RUNS: timed runs per figure, median taken; default 5)
#
# Pictures and results go to $TESSARY_BUILD/bench/ (build/bench/ by default); the table is printed at the end
# and kept in results.txt there. Run it on a quiet machine: every figure is wall-clock time.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
RUNS=${1:-5}
SIZES=(320x480 1600x1200 4000x3000 6000x4000 6000x4000p)

TESSARY_PACKAGES+=(time)
tessary_install
tessary_locale
tessary_build tessary-bench
tessary_display
tessary_wine
tessary_wine_hold
trap tessary_cleanup EXIT

BENCH_EXE=$TESSARY_BUILD/bench/tessary-bench.exe
OUT=$TESSARY_BUILD/bench
PICTURES=$OUT/pictures
mkdir -p "$PICTURES"

# Photo-like test pictures: a plasma fractal with a little Gaussian grain (flat colours would flatter every
# decoder), fixed seed, JPEG quality 90 with 4:2:0 chroma like a camera's. Made once.
# A size ending in p is the same picture saved as a progressive JPEG.
for size in "${SIZES[@]}"; do
  picture=$PICTURES/photo_$size.jpg
  if [ ! -s "$picture" ]; then
    log "making $picture"
    interlace=()
    [[ "$size" == *p ]] && interlace=(-interlace JPEG)
    convert-im6.q16 -seed 7 -size "${size%p}" plasma:fractal -attenuate 0.4 +noise Gaussian \
      -quality 90 -sampling-factor 2x2 "${interlace[@]}" "$picture"
  fi
done

# The same work as the program's Process, for ImageMagick: Box-filter resize to 320x480 (no aspect kept), the
# logo tiled over an 80-pixel header strip on top, the top 320x400 with the two badges, the watermark's two red
# lines on the bottom strip, the eight 80x80 tiles, each written as a 32-bit Windows bitmap. ImageMagick 6
# writes 32 bits per pixel only for a picture with an alpha channel, so every piece gets one ("-alpha on",
# format BMP: a BITMAPV4HEADER with bit fields, 122 bytes of headers instead of our 54).
RES=$TESSARY_ROOT/src/app/res
FONT=$(fc-match -f '%{file}' 'WenQuanYi Micro Hei' 2>/dev/null || true)
im_road() {  # IN OUTDIR
  local in=$1 dir=$2
  mkdir -p "$dir"
  convert-im6.q16 "$in" -filter Box -resize '320x480!' \
    \( -size 320x80 "tile:$RES/logo.bmp" \) +swap -append +repage -write mpr:tall +delete \
    \( mpr:tall -crop 320x400+0+0 +repage "$RES/certified_badge.jpg" -geometry +150+340 -composite \
       "$RES/brand_badge.jpg" -geometry +224+342 -composite -alpha on -write "BMP:$dir/top.jpg" +delete \) \
    \( mpr:tall -crop 320x160+0+400 +repage ${FONT:+-font "$FONT"} -pointsize 8 -fill red \
       -annotate +263+141 '汐镶格' -annotate +246+153 'tessary.test' \
       -crop 80x80 +repage -alpha on -scene 1 +adjoin -write "BMP:$dir/bottom%d.jpg" -delete 0--1 \) \
    mpr:tall null:
}

export -f im_road
export RES FONT

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
time_median() {  # RUNS COMMAND...: the median wall time in ms
  local runs=$1 i start
  shift
  for i in $(seq 1 "$runs"); do
    start=$(now_ms)
    "$@" >/dev/null 2>&1
    echo $(( $(now_ms) - start ))
  done | tessary_median
}
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }  # the command's peak resident set, in KB

value() { awk -v k="$1" '$1 == k {print $2}' "$2"; }
mb() { awk -v b="$1" 'BEGIN {printf "%.0f", b / 1048576}'; }

# What fresh memory costs on this machine: the first touch of 96 MB (the 6000x4000 picture's pixels), native.
FIRST_TOUCH_MS=$(python3 -c '
import time
t = time.perf_counter(); b = b"\x01" * 96000000; print(round((time.perf_counter() - t) * 1000))')

results=$OUT/results.txt
{
  echo "Tessary bench, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), median of $RUNS runs"
  echo "Wine $(wine --version 2>/dev/null | sed 's/^wine-//'), $(convert-im6.q16 -version | head -1 | cut -d' ' -f2-3), $(djpeg -version 2>&1 | head -1)"
  echo "First touch of 96 MB of fresh memory on this machine (native): ${FIRST_TOUCH_MS} ms"
  echo
  printf '%-10s %7s %7s %7s %7s %7s %8s %7s | %8s %7s | %7s %7s\n' picture load normal compose slice save road peak_MB \
    IM_ms IM_MB djpeg djpeg_MB
} | tee "$results"

for size in "${SIZES[@]}"; do
  picture=$PICTURES/photo_$size.jpg
  work=$OUT/work_$size
  rm -rf "$work" && mkdir -p "$work"
  cp "$RES/logo.bmp" "$work/"
  # One process per picture, so its peak memory is this picture's alone.
  wine "$BENCH_EXE" "$(winepath -w "$picture")" --runs "$RUNS" --folder "$(winepath -w "$work")" >"$work/bench.txt"
  im_ms=$(time_median "$RUNS" im_road "$picture" "$work/im")
  im_kb=$(peak_kb bash -c "im_road '$picture' '$work/im'")
  dj_ms=$(time_median "$RUNS" djpeg -outfile /dev/null "$picture")
  dj_kb=$(peak_kb djpeg -outfile /dev/null "$picture")
  b=$work/bench.txt
  printf '%-10s %7s %7s %7s %7s %7s %8s %7s | %8s %7s | %7s %7s\n' "$size" "$(value load_ms "$b")" \
    "$(value normalise_ms "$b")" "$(value compose_ms "$b")" "$(value slice_stamp_ms "$b")" "$(value save_ms "$b")" \
    "$(value road_ms "$b")" "$(mb "$(value peak_working_set_bytes "$b")")" "$im_ms" "$((im_kb / 1024))" "$dj_ms" \
    "$((dj_kb / 1024))" | tee -a "$results"
  [ "$size" = 6000x4000 ] && target_bench=$b target_im=$im_ms target_dj=$dj_ms
done

# The targets, for the 6000x4000 baseline JPEG.
b=$target_bench
awk -v road="$(value road_ms "$b")" -v norm="$(value filter_ms "$b")" -v load="$(value load_ms "$b")" \
  -v peak="$(value peak_working_set_bytes "$b")" -v decoded="$(value decoded_bytes "$b")" \
  -v im="$target_im" -v dj="$target_dj" '
  function verdict(ok) { return ok ? "met" : "NOT met" }
  BEGIN {
    print ""
    print "Targets for the 6000x4000 JPEG:"
    printf "  open + process / djpeg full decode   %5.2fx  (at most 1.20x)  %s\n", road / dj, verdict(road / dj <= 1.2)
    printf "  ImageMagick / open + process         %5.2fx  (at least 4x)    %s\n", im / road, verdict(im / road >= 4)
    printf "  peak working set                     %5.1f MB (at most 32 MB)  %s\n", peak / 1048576, verdict(peak <= 32 * 1048576)
    printf "  peak working set / decoded picture   %5.2fx\n", peak / decoded
    printf "  area-average filter / djpeg decode   %5.1f%%  (under 15%%)     %s\n", 100 * norm / dj, verdict(norm / dj < 0.15)
    printf "  area-average filter / our load       %5.1f%%\n", 100 * norm / load
  }' | tee -a "$results"
