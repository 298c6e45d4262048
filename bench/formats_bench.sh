#!/usr/bin/env bash
# Benchmark of the PNG, WebP and GIF readers through tessary-batch (one set per picture, decoder process
# included), each against a reference tool's full decode of the same file in the same round:
#   a 4000 x 3000 photo-like picture as PNG (convert), lossy and lossless WebP (dwebp), GIF (convert);
#   the animations of 100,000 frames the tests use (their first frame only): against Pillow opening their first
#   frame.
# Not a test: times depend on the machine. Usage: bash bench/formats_bench.sh [ROUNDS]   (default 5)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"

ROUNDS=${1:-5}
WORK=${TESSARY_BENCH_WORK:-$TESSARY_BUILD/formats-bench}

tessary_bench_start tessary-batch format_files

IM=$(command -v convert-im6.q16)
mkdir -p "$WORK"
cd "$WORK"
if [ ! -f photo.gif ]; then
  log "making the 4000 x 3000 pictures"
  "$IM" -size 4000x3000 plasma:fractal -seed 7 -attenuate 0.3 +noise Gaussian photo.ppm
  "$IM" photo.ppm photo.png
  cwebp -quiet -q 90 photo.ppm -o photo-lossy.webp
  cwebp -quiet -lossless -z 1 photo.ppm -o photo-lossless.webp
  "$IM" photo.ppm photo.gif
  rm -f photo.ppm
fi
cp "$TESSARY_BUILD/format_files/webp-100000-frames.webp" "$TESSARY_BUILD/format_files/gif-100000-frames.gif" .

seconds() {  # wall seconds of one command
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

BATCH=("$TESSARY_BUILD/tessary-batch.exe" --no-badges)
pillow_first_frame() { /usr/bin/python3 -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).convert("RGB")' "$1"; }
declare -A REFERENCE=(
  [photo.png]="$IM photo.png ppm:/dev/null"
  [photo-lossy.webp]="dwebp -quiet photo-lossy.webp -ppm -o /dev/null"
  [photo-lossless.webp]="dwebp -quiet photo-lossless.webp -ppm -o /dev/null"
  [photo.gif]="$IM photo.gif ppm:/dev/null"
  [webp-100000-frames.webp]="pillow_first_frame webp-100000-frames.webp"
  [gif-100000-frames.gif]="pillow_first_frame gif-100000-frames.gif"
)
printf '%-26s %22s %22s %18s\n' picture "tessary-batch s" "reference s" "ratio"
for picture in photo.png photo-lossy.webp photo-lossless.webp photo.gif webp-100000-frames.webp gif-100000-frames.gif; do
  wine "${BATCH[@]}" --out "$(winepath -w "$WORK/out")" "$picture" >/dev/null 2>&1 || true  # untimed
  ours=() theirs=() ratios=()
  for round in $(seq 1 "$ROUNDS"); do
    rm -rf out
    o=$(seconds wine "${BATCH[@]}" --out "$(winepath -w "$WORK/out")" "$picture")
    t=$(seconds ${REFERENCE[$picture]})
    ours+=("$o") theirs+=("$t") ratios+=("$(awk -v a="$o" -v b="$t" 'BEGIN { print a / b }')")
  done
  spread() { printf '%s\n' "$@" | sort -n | awk 'NR==1{a=$1} {b=$1} END {printf "%.2f-%.2f", a, b}'; }
  printf '%-26s %8.2f (%s) %8.2f (%s) %6.2f (%s)\n' "$picture" \
    "$(printf '%s\n' "${ours[@]}" | tessary_median)" "$(spread "${ours[@]}")" \
    "$(printf '%s\n' "${theirs[@]}" | tessary_median)" "$(spread "${theirs[@]}")" \
    "$(printf '%s\n' "${ratios[@]}" | tessary_median)" "$(spread "${ratios[@]}")"
done
