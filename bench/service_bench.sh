#!/usr/bin/env bash
# Benchmark of the decoder service: what reading every outside picture in a long-lived decoder process costs,
# and what it keeps out of the caller's process.
#   1. 200 small Windows bitmaps and the same 200 pictures as JPEG files made into sets by tessary-batch, in the
#      same rounds: the bitmaps' time against the JPEG files' (each picture once cost a process start).
#   2. A 200-megapixel baseline JPEG (16320 x 12240) through the road of tessary-bench: the caller's peak memory,
#      the decoder process's, and the time against djpeg's full decode of the same file.
#   3. A progressive JPEG "bomb" (a few hundred bytes declaring 10000 x 10000): refused or made, in how long, and
#      the caller's peak memory.
# Not a test: times depend on the machine. Usage: bash bench/service_bench.sh [ROUNDS]
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"

ROUNDS=${1:-3}
WORK=${TESSARY_BENCH_WORK:-$TESSARY_BUILD/service-bench}

tessary_bench_start tessary-batch tessary-bench

IM=$(command -v convert-im6.q16 || command -v /usr/bin/convert || command -v convert)
mkdir -p "$WORK/bmp" "$WORK/jpeg"
cd "$WORK"

# 200 pictures of 640 x 480, every one different, as 24-bit bitmaps and as JPEG files.
if [ "$(ls bmp/*.bmp 2>/dev/null | wc -l)" -ne 200 ]; then
  log "making 200 small pictures"
  rm -f bmp/*.bmp jpeg/*.jpg
  "$IM" -size 640x480 gradient:'#d08040-#2050c0' -seed 5 -attenuate 0.5 +noise Gaussian base.ppm
  for i in $(seq 1 200); do
    n=$(printf %03d "$i")
    "$IM" base.ppm -roll "+$((i * 7))+$((i * 3))" -type TrueColor "BMP3:bmp/P_$n.bmp"
    "$IM" "bmp/P_$n.bmp" ppm:- | cjpeg -quality 90 >"jpeg/P_$n.jpg"
  done
  rm -f base.ppm
fi

log "200 bitmaps against 200 JPEG files, $ROUNDS rounds (one untimed run first)"
BATCH=("$TESSARY_BUILD/tessary-batch.exe" --no-badges)
wine "${BATCH[@]}" --out "$(winepath -w "$WORK/out")" bmp/*.bmp >/dev/null 2>&1 || true
bmp_times=() jpeg_times=() ratios=()
for round in $(seq 1 "$ROUNDS"); do
  rm -rf out
  b=$(tessary_seconds wine "${BATCH[@]}" --out "$(winepath -w "$WORK/out")" bmp/*.bmp)
  rm -rf out
  j=$(tessary_seconds wine "${BATCH[@]}" --out "$(winepath -w "$WORK/out")" jpeg/*.jpg)
  bmp_times+=("$b") jpeg_times+=("$j") ratios+=("$(awk -v a="$b" -v b="$j" 'BEGIN { print a / b }')")
  printf 'round %d: bitmaps %.2f s, JPEG files %.2f s, ratio %.2f\n' "$round" "$b" "$j" "${ratios[-1]}"
done
tessary_figure service.bmp200 s - "200 bitmaps of 640x480 through tessary-batch" "${bmp_times[@]}"
tessary_figure service.jpeg200 s - "the same 200 pictures as JPEG files, the same rounds" "${jpeg_times[@]}"
tessary_figure service.bmp200.ratio x "the JPEG files" "the bitmaps / the JPEG files, round by round" "${ratios[@]}"
range() { printf '%s\n' "$@" | sort -n | sed -n '1p;$p' | paste -sd- | awk -F- '{printf "%.2f-%.2f", $1, $2}'; }
printf 'bitmaps / JPEG files: median %.2fx (%s); bitmaps %.2f s, JPEG files %.2f s (medians)\n' \
  "$(printf '%s\n' "${ratios[@]}" | tessary_median)" "$(range "${ratios[@]}")" \
  "$(printf '%s\n' "${bmp_times[@]}" | tessary_median)" "$(printf '%s\n' "${jpeg_times[@]}" | tessary_median)"

# The largest picture the program takes: 16320 x 12240 = 199.8 million pixels.
if [ ! -s huge.jpg ]; then
  log "making a 16320x12240 JPEG"
  # ImageMagick's own policy stops at 16000 pixels a side: the rows are written here, a gradient with grain,
  # each row a different slice of one noisy line.
  python3 - <<'PY' | cjpeg -quality 85 >huge.jpg
import random, sys
w, h = 16320, 12240
random.seed(11)
line = bytes(min(255, max(0, (i * 7) % 256 + random.randint(-20, 20))) for i in range(3 * (w + 4096)))
out = sys.stdout.buffer
out.write(b"P6\n%d %d\n255\n" % (w, h))
for y in range(h):
    start = 3 * ((y * 37) % 4096)
    out.write(line[start:start + 3 * w])
PY
fi
log "the 200-megapixel JPEG: djpeg, then the road"
djpeg_s=$(tessary_seconds djpeg -outfile /dev/null huge.jpg)
printf 'djpeg full decode: %.2f s\n' "$djpeg_s"
huge=$(wine "$TESSARY_BUILD/bench/tessary-bench.exe" "$(winepath -w "$WORK/huge.jpg")" --runs 1 --no-filter \
  --folder "$(winepath -w "$TESSARY_BUILD")" | tr -d '\r' | grep -E 'road_ms|load_ms|peak|refused')
echo "$huge"
value() { awk -v k="$1" '$1 == k { print $2 }' <<<"$2"; }
mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
tessary_figure service.huge.djpeg s - "16320x12240 JPEG: djpeg's full decode (once)" "$djpeg_s"
tessary_figure service.huge.road s - "16320x12240 JPEG: the road of tessary-bench (once)" \
  "$(awk -v ms="$(value road_ms "$huge")" 'BEGIN { print ms / 1000 }')"
tessary_figure service.huge.caller_peak MB - "16320x12240 JPEG: the caller's peak working set" \
  "$(mb "$(value peak_working_set_bytes "$huge")")"
tessary_figure service.huge.decoder_peak MB - "16320x12240 JPEG: the decoder process's peak" \
  "$(mb "$(value decoder_peak_bytes "$huge")")"

# A progressive JPEG of 16 x 16 whose frame header says 10000 x 10000: libjpeg keeps every coefficient of a
# progressive picture, 600 MB for this one, before it finds the data missing.
python3 - "$WORK" <<'PY'
import struct, subprocess, sys
work = sys.argv[1]
subprocess.run(["sh", "-c", f"convert-im6.q16 -size 16x16 xc:'#808080' ppm:- | cjpeg -progressive -sample 1x1 > {work}/small_p.jpg"], check=True)
data = open(f"{work}/small_p.jpg", "rb").read()
sof = data.index(b"\xFF\xC2")
bomb = data[:sof + 5] + struct.pack(">HH", 10000, 10000) + data[sof + 9:]
open(f"{work}/bomb.jpg", "wb").write(bomb)
print(f"bomb.jpg: {len(bomb)} bytes")
PY
log "the progressive bomb through the road"
start=$(date +%s.%N)
bomb=$(wine "$TESSARY_BUILD/bench/tessary-bench.exe" "$(winepath -w "$WORK/bomb.jpg")" --runs 1 --no-filter \
  --folder "$(winepath -w "$TESSARY_BUILD")" | tr -d '\r' | grep -E 'road_ms|peak|refused')
bomb_s=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
echo "$bomb"
printf 'bomb: %.2f s in all\n' "$bomb_s"
grep -q '^refused' <<<"$bomb" || log "the progressive bomb was not refused"
tessary_figure service.bomb s - "a progressive JPEG bomb (10000x10000 declared) refused: the whole run (once)" "$bomb_s"
tessary_figure service.bomb.caller_peak MB - "the bomb: the caller's peak working set" \
  "$(mb "$(value peak_working_set_bytes "$bomb")")"
tessary_figure service.bomb.decoder_peak MB - "the bomb: the decoder process's peak" \
  "$(mb "$(value decoder_peak_bytes "$bomb")")"
