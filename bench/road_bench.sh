#!/usr/bin/env bash
# The road of one picture, timed: Tessary's own bench (bench/tessary_bench.cpp) under Wine beside ImageMagick
# doing the same work and a plain djpeg full decode of the same file, on generated photo-like JPEGs.
#
#   bash bench/road_bench.sh [ROUNDS]     (default 5)
#
# Every round times, one after the other for each size: tessary-bench in a process of its own (the median of its
# 3 runs, so its peak memory is this picture's alone), ImageMagick once, djpeg once; the ratios are taken round
# by round. Pictures and the table go to $TESSARY_BUILD/bench/ (results.txt); the figures to TESSARY_FIGURES
# (tessary_figure in scripts/lib.sh). Not a test: every figure is wall-clock time.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
RUNS=${1:-5}
SIZES=(320x480 1600x1200 4000x3000 6000x4000 6000x4000p)

TESSARY_PACKAGES+=(time)
tessary_display
tessary_bench_start tessary-bench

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
elapsed_ms() {  # COMMAND...: the wall time in ms of one run
  local start
  start=$(now_ms)
  "$@" >/dev/null 2>&1
  echo $(( $(now_ms) - start ))
}
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }  # the command's peak resident set, in KB

value() { awk -v k="$1" '$1 == k {print $2}' "$2"; }
median() { printf '%s\n' "$@" | tessary_median; }
mb() { awk -v b="$1" 'BEGIN {printf "%.1f", b / 1048576}'; }

# What fresh memory costs on this machine: the first touch of 96 MB (the 6000x4000 picture's pixels), native.
FIRST_TOUCH_MS=$(python3 -c '
import time
t = time.perf_counter(); b = b"\x01" * 96000000; print(round((time.perf_counter() - t) * 1000))')
tessary_figure road.first_touch_96mb ms - "the first touch of 96 MB of fresh memory, native" "$FIRST_TOUCH_MS"

results=$OUT/results.txt
{
  echo "Tessary bench, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), median of $RUNS rounds"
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
  declare -A stage=()
  road=() peak=() filter=() im=() dj=() vs_djpeg=() im_vs=()
  for round in $(seq 1 "$RUNS"); do
    # One process a round, so its peak memory is this picture's alone.
    wine "$BENCH_EXE" "$(winepath -w "$picture")" --runs 3 --folder "$(winepath -w "$work")" | tr -d '\r' >"$work/bench.txt"
    b=$work/bench.txt
    i=$(elapsed_ms im_road "$picture" "$work/im")
    d=$(elapsed_ms djpeg -outfile /dev/null "$picture")
    r=$(value road_ms "$b")
    for s in load normalise compose slice_stamp save; do stage[$s]+=" $(value ${s}_ms "$b")"; done
    road+=("$r") peak+=("$(mb "$(value peak_working_set_bytes "$b")")") filter+=("$(value filter_ms "$b")")
    im+=("$i") dj+=("$d")
    vs_djpeg+=("$(awk -v a="$r" -v b="$d" 'BEGIN { print a / b }')") im_vs+=("$(awk -v a="$i" -v b="$r" 'BEGIN { print a / b }')")
  done
  im_kb=$(peak_kb bash -c "im_road '$picture' '$work/im'")
  dj_kb=$(peak_kb djpeg -outfile /dev/null "$picture")
  # shellcheck disable=SC2086
  printf '%-10s %7s %7s %7s %7s %7s %8s %7s | %8s %7s | %7s %7s\n' "$size" "$(median ${stage[load]})" \
    "$(median ${stage[normalise]})" "$(median ${stage[compose]})" "$(median ${stage[slice_stamp]})" \
    "$(median ${stage[save]})" "$(median "${road[@]}")" "$(median "${peak[@]}")" "$(median "${im[@]}")" \
    "$((im_kb / 1024))" "$(median "${dj[@]}")" "$((dj_kb / 1024))" | tee -a "$results"
  # shellcheck disable=SC2086
  {
    for s in load normalise compose slice_stamp save; do
      tessary_figure "road.$size.$s" ms - "$size: the $s stage (tessary-bench, median of 3 runs a round)" ${stage[$s]}
    done
    tessary_figure "road.$size.road" ms - "$size: open + process, the whole road in one process" "${road[@]}"
    tessary_figure "road.$size.peak" MB - "$size: the road's peak working set" "${peak[@]}"
    tessary_figure "road.$size.filter" ms - "$size: the area-average filter alone over the decoded picture" "${filter[@]}"
    tessary_figure "road.$size.imagemagick" ms - "$size: ImageMagick doing the same work" "${im[@]}"
    tessary_figure "road.$size.imagemagick_peak" MB - "$size: ImageMagick's peak resident set" "$(mb $((im_kb * 1024)))"
    tessary_figure "road.$size.djpeg" ms - "$size: djpeg's full decode" "${dj[@]}"
    tessary_figure "road.$size.vs_djpeg" x "djpeg" "$size: open + process / djpeg's full decode" "${vs_djpeg[@]}"
    tessary_figure "road.$size.imagemagick_vs" x "tessary-bench" "$size: ImageMagick / open + process" "${im_vs[@]}"
    tessary_figure "road.$size.decoded" MB - "$size: the decoded picture's size" "$(mb "$(value decoded_bytes "$b")")"
  }
  unset stage
done

# The targets, for the 6000x4000 baseline JPEG.
awk -F'\t' '$1 ~ /^road\.6000x4000\.(vs_djpeg|imagemagick_vs|peak)$/ {v[$1] = $2}
  END {
    print ""
    print "Targets for the 6000x4000 JPEG (medians of the rounds):"
    printf "  open + process / djpeg full decode   %5.2fx  (at most 1.20x)  %s\n", v["road.6000x4000.vs_djpeg"], (v["road.6000x4000.vs_djpeg"] <= 1.2 ? "met" : "NOT met")
    printf "  ImageMagick / open + process         %5.2fx  (at least 4x)    %s\n", v["road.6000x4000.imagemagick_vs"], (v["road.6000x4000.imagemagick_vs"] >= 4 ? "met" : "NOT met")
    printf "  peak working set                     %5.1f MB (at most 32 MB)  %s\n", v["road.6000x4000.peak"], (v["road.6000x4000.peak"] <= 32 ? "met" : "NOT met")
  }' "${TESSARY_FIGURES:-$TESSARY_BUILD/bench/figures-road_bench.tsv}" | tee -a "$results"
