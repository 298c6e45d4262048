#!/usr/bin/env bash
# Benchmark of tessary-batch: 40 generated 4000x3000 JPEG pictures made into photo-wall sets in one run,
# beside the same machine's time for ImageMagick making comparable sets one process after another, and for
# 40 plain djpeg decodes one after another. Reports wall times and peak memory and checks the targets:
#   - the batch's wall time at most 0.6 x the 40 decodes' (its workers at work, Wine's start and the decoder
#     processes' included);
#   - each 6000x4000 picture added to a batch costs at most 0.65 x its djpeg decode (the workers do not
#     starve each other): a batch of 12 such pictures against one of 4, the difference per added picture;
#   - its peak memory, above the tool's own footprint, together with the private memory of its decoder
#     processes (one per worker), at most two decoded pictures (2 x 4000 x 3000 x 4 bytes).
# Not a test: times depend on the machine. Usage: bash bench/batch_bench.sh [COUNT] [ROUNDS]
# (COUNT defaults to 40 pictures, ROUNDS to 3 timed rounds after one untimed run; the median is reported.)
# The batch takes one worker a processor it may use, bounded by memory (batch/batch.h); to see a smaller machine's
# figures on a larger one, run the whole script on fewer, with no other program of the prefix running (so that
# Wine's server starts on them too): taskset -c 0,1 bash bench/batch_bench.sh
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"

COUNT=${1:-40}
ROUNDS=${2:-3}
WIDTH=4000
HEIGHT=3000
WORK=${TESSARY_BENCH_WORK:-$TESSARY_BUILD/batch-bench}

tessary_bench_start tessary-batch

# ImageMagick itself (not a wrapper in front of it), by its versioned name when there is one.
IM=$(command -v convert-im6.q16 || command -v /usr/bin/convert || command -v convert)
CJK_FONT=$(fc-match -f '%{file}' 'WenQuanYi Micro Hei' 2>/dev/null || true)

mkdir -p "$WORK/pictures"
cd "$WORK"

# The pictures: one noisy gradient, rolled by a different amount for each picture so no two are alike.
if [ "$(ls pictures/*.jpg 2>/dev/null | wc -l)" -ne "$COUNT" ]; then
  log "making $COUNT pictures of ${WIDTH}x${HEIGHT}"
  rm -f pictures/*.jpg
  "$IM" -size "${WIDTH}x${HEIGHT}" gradient:'#d08040-#2050c0' -seed 7 -attenuate 0.6 +noise Gaussian base.ppm
  for i in $(seq 1 "$COUNT"); do
    "$IM" base.ppm -roll "+$((i * 97))+$((i * 61))" ppm:- | cjpeg -quality 90 -optimize >"pictures/IMG_$(printf %04d "$i").jpg"
  done
  rm -f base.ppm
fi
pictures=(pictures/*.jpg)

# Twelve 6000x4000 pictures for the cost of one more picture.
mkdir -p large
if [ "$(ls large/*.jpg 2>/dev/null | wc -l)" -ne 12 ]; then
  log "making 12 pictures of 6000x4000"
  rm -f large/*.jpg
  "$IM" -size 6000x4000 gradient:'#40a0d0-#c05020' -seed 11 -attenuate 0.6 +noise Gaussian base.ppm
  for i in $(seq 1 12); do
    "$IM" base.ppm -roll "+$((i * 131))+$((i * 71))" ppm:- | cjpeg -quality 90 -optimize >"large/L_$(printf %02d "$i").jpg"
  done
  rm -f base.ppm
fi
large=(large/*.jpg)

# Wall time in seconds and peak resident memory in KB of one command.
measure() {
  /usr/bin/time -f '%e %M' -o measure.txt "$@" >/dev/null 2>&1 || true
  cat measure.txt
}

# The most private memory (KB) the decoder processes of one run of tessary-batch held at once, and how many of
# them there were at most (one per worker). They are found by their command line, which names this build's
# program. Looked at every 50 ms, which costs the machine a little: its own run, not a timed one.
decoder_line="$(winepath -w "$TESSARY_BUILD/tessary-batch.exe") --tessary-decoder-child"
decoders_memory() {
  "$@" >/dev/null 2>&1 &
  local run=$! most=0 most_count=0 sum count pid
  while kill -0 "$run" 2>/dev/null; do
    sum=0 count=0
    for pid in $(ps -eo pid=,args= | DECODER="$decoder_line" awk 'index($0, ENVIRON["DECODER"]) {print $1}'); do
      sum=$((sum + $(awk '/^Private_(Clean|Dirty):/ {s += $2} END {print s + 0}' "/proc/$pid/smaps_rollup" \
        2>/dev/null || echo 0)))
      count=$((count + 1))
    done
    [ "$sum" -gt "$most" ] && most=$sum
    [ "$count" -gt "$most_count" ] && most_count=$count
    sleep 0.05
  done
  wait "$run" || true
  echo "$most $most_count"
}

seconds_of() { echo "$1" | cut -d' ' -f1; }
kb_of() { echo "$1" | cut -d' ' -f2; }
decoders_kb_of() { echo "$1" | cut -d' ' -f1; }
decoders_of() { echo "$1" | cut -d' ' -f2; }

log "ImageMagick, one process per picture, one after another"
rm -rf im-sets && mkdir im-sets
start=$(date +%s.%N)
for p in "${pictures[@]}"; do
  name=$(basename "$p")
  mkdir -p "im-sets/$name"
  "$IM" "$p" -auto-orient -filter Box -resize '320x480!' -write mpr:source +delete \
    -size 320x80 "tile:$TESSARY_ROOT/src/app/res/logo.bmp" mpr:source -append -write mpr:tall +delete \
    \( mpr:tall -crop 320x400+0+0 +repage \
       "$TESSARY_ROOT/src/app/res/certified_badge.jpg" -geometry +150+340 -composite \
       "$TESSARY_ROOT/src/app/res/brand_badge.jpg" -geometry +224+342 -composite \
       -write "BMP3:im-sets/$name/top.jpg" +delete \) \
    \( mpr:tall -crop 320x160+0+400 +repage ${CJK_FONT:+-font "$CJK_FONT"} -fill red -pointsize 8 \
       -annotate +263+143 '汐镶格' -annotate +246+155 'tessary.test' \
       -crop 80x80 +repage -scene 1 "BMP3:im-sets/$name/bottom%d.jpg" \) \
    null: 2>/dev/null || true
done
im_s=$(echo "$(date +%s.%N) - $start" | bc)

# Pictures as Wine paths: the whole list on one command line, as a user would type it.
win_pictures=()
for p in "${pictures[@]}"; do win_pictures+=("$(winepath -w "$WORK/$p")"); done
win_out=$(winepath -w "$WORK/batch-sets")
win_large=()
for p in "${large[@]}"; do win_large+=("$(winepath -w "$WORK/$p")"); done
win_large_out=$(winepath -w "$WORK/large-sets")

log "tessary-batch's own footprint (--version)"
base=$(measure wine "$TESSARY_BUILD/tessary-batch.exe" --version)

# One untimed run first. On these virtual machines memory the system has not touched for a few seconds is
# handed back to the host, and the first run after a pause pays for getting it again (about half a second
# for this batch, far less for djpeg's 2 MB); every later run in a row is the ordinary case.
log "tessary-batch warming up (not timed)"
rm -rf batch-sets
measure wine "$TESSARY_BUILD/tessary-batch.exe" --out "$win_out" "${win_pictures[@]}" >/dev/null

# ROUNDS rounds, each timing the 40 djpeg decodes and the batch right after one another, so both meet the
# same moment of this shared machine; the ratios' median is the figure, their range the noise.
decodes() {  # PICTURE...: seconds for djpeg to decode them one after another
  local start p
  start=$(date +%s.%N)
  for p in "$@"; do djpeg -outfile /dev/null "$p"; done
  echo "$(date +%s.%N) - $start" | bc
}
ratios=() added_ratios=() batch_times=() djpeg_times=() added_times=() starts=()
for round in $(seq 1 "$ROUNDS"); do
  starts+=("$(tessary_wine_start)")
  log "round $round of $ROUNDS: $COUNT djpeg decodes, tessary-batch on all $COUNT, then on 4 and 12 of 6000x4000"
  djpeg_s=$(decodes "${pictures[@]}")
  rm -rf batch-sets
  batch=$(measure wine "$TESSARY_BUILD/tessary-batch.exe" --out "$win_out" "${win_pictures[@]}")
  made=$(find batch-sets -name top.jpg | wc -l)
  batch_s=$(seconds_of "$batch")
  ratio=$(echo "scale=3; $batch_s / $djpeg_s" | bc)
  ratios+=("$ratio")

  rm -rf large-sets
  four=$(measure wine "$TESSARY_BUILD/tessary-batch.exe" --out "$win_large_out" "${win_large[@]:0:4}")
  rm -rf large-sets
  twelve=$(measure wine "$TESSARY_BUILD/tessary-batch.exe" --out "$win_large_out" "${win_large[@]}")
  large_djpeg_s=$(echo "scale=4; $(decodes "${large[@]}") / ${#large[@]}" | bc)
  added_s=$(echo "scale=4; ($(seconds_of "$twelve") - $(seconds_of "$four")) / 8" | bc)
  added_ratio=$(echo "scale=3; $added_s / $large_djpeg_s" | bc)
  added_ratios+=("$added_ratio")
  batch_times+=("$batch_s") djpeg_times+=("$djpeg_s") added_times+=("$added_s")
  printf '  round %s: djpeg %.2fs, tessary-batch %.2fs (%s sets) = %.2fx; 6000x4000 added %.3fs, its djpeg %.3fs = %.2fx\n' \
    "$round" "$djpeg_s" "$batch_s" "$made" "$ratio" "$added_s" "$large_djpeg_s" "$added_ratio"
done

log "tessary-batch once more, its decoder processes' memory looked at (not timed)"
rm -rf batch-sets
decoders=$(decoders_memory wine "$TESSARY_BUILD/tessary-batch.exe" --out "$win_out" "${win_pictures[@]}")

ratio=$(printf '%s\n' "${ratios[@]}" | tessary_median)
added_ratio=$(printf '%s\n' "${added_ratios[@]}" | tessary_median)

peak_mb=$(echo "scale=1; $(kb_of "$batch") / 1024" | bc)
base_mb=$(echo "scale=1; $(kb_of "$base") / 1024" | bc)
decoders_mb=$(echo "scale=1; $(decoders_kb_of "$decoders") / 1024" | bc)
above_mb=$(echo "scale=1; $peak_mb - $base_mb + $decoders_mb" | bc)
picture_mb=$(echo "scale=1; $WIDTH * $HEIGHT * 4 / 1048576" | bc)
limit_mb=$(echo "scale=1; 2 * $picture_mb" | bc)

printf '\n%-44s %10s\n' "$COUNT pictures of ${WIDTH}x${HEIGHT}" "wall time"
printf '%-44s %9.2fs\n' "ImageMagick sets, one process after another" "$im_s"
printf '%-44s %9.2fs\n' "djpeg decodes, one after another (last round)" "$djpeg_s"
printf '%-44s %9.2fs   (%s sets made)\n' "tessary-batch (last round)" "$batch_s" "$made"
printf '\npeak memory of tessary-batch: %s MB; its footprint without pictures: %s MB\n' "$peak_mb" "$base_mb"
printf 'its decoder processes (%s at once): %s MB of private memory at most; above the footprint with them: %s MB\n' \
  "$(decoders_of "$decoders")" "$decoders_mb" "$above_mb"
printf 'one decoded picture: %s MB\n\n' "$picture_mb"

verdict() { if [ "$1" = 1 ]; then echo "met"; else echo "NOT met"; fi; }
printf 'target: batch wall time <= 0.6 x the decodes: median of %s rounds %.2fx (%s), %s\n' "$ROUNDS" "$ratio" \
  "$(tessary_spread "${ratios[@]}")" "$(verdict "$(echo "$ratio <= 0.6" | bc)")"
printf 'target: each 6000x4000 picture added <= 0.65 x its djpeg decode: median %.2fx (%s), %s\n' "$added_ratio" \
  "$(tessary_spread "${added_ratios[@]}")" "$(verdict "$(echo "$added_ratio <= 0.65" | bc)")"
printf 'target: memory above the footprint <= two decoded pictures (%s MB): %s MB, %s\n' "$limit_mb" "$above_mb" \
  "$(verdict "$(echo "$above_mb <= $limit_mb" | bc)")"

tessary_figure batch.wine_start s - "Wine's start: tessary-batch's whole run for a 32x48 picture" "${starts[@]}"
tessary_figure batch.imagemagick s - "ImageMagick's sets of the $COUNT pictures, one process after another (once)" "$im_s"
tessary_figure batch.jpeg40.djpeg s - "$COUNT djpeg decodes of 4000x3000, one after another" "${djpeg_times[@]}"
tessary_figure batch.jpeg40.batch s - "tessary-batch on the $COUNT pictures, the whole run" "${batch_times[@]}"
tessary_figure batch.jpeg40.ratio x "djpeg one after another" "tessary-batch / the $COUNT sequential djpeg decodes" "${ratios[@]}"
tessary_figure batch.added_6000x4000 s - "each 6000x4000 picture added to a batch (12 against 4)" "${added_times[@]}"
tessary_figure batch.added_6000x4000.ratio x djpeg "each 6000x4000 picture added / its djpeg decode" "${added_ratios[@]}"
tessary_figure batch.peak MB - "tessary-batch's own peak resident memory (last round)" "$peak_mb"
tessary_figure batch.footprint MB - "tessary-batch's own footprint (--version)" "$base_mb"
tessary_figure batch.decoders MB - "its decoder processes' private memory at most at once" "$decoders_mb"
tessary_figure batch.decoders.count n - "its decoder processes at once (one a worker)" "$(decoders_of "$decoders")"
tessary_figure batch.above_footprint MB - "the batch's peak above its footprint, its decoders' private memory included" "$above_mb"
