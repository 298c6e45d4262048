#!/usr/bin/env bash
# Benchmark of the PNG, WebP and GIF readers through tessary-batch (one set per picture, decoder process
# included), each against a reference tool's full decode of the same file in the same round:
#   a 4000 x 3000 photo-like picture as PNG (netpbm's pngtopnm; ImageMagick's convert to PPM beside it), lossy
#   and lossless WebP (dwebp), GIF (convert);
#   the animations of 100,000 frames the tests use (their first frame only): against Pillow opening their first
#   frame.
# Every round times each program once, one after the other; each column gives the median of the rounds and their
# range, and the ratio is taken round by round.
# Not a test: times depend on the machine.
#   bash bench/formats_bench.sh [ROUNDS] [PICTURE...]   (default 5 rounds, every picture)
# TESSARY_BENCH_BEFORE=EXE adds a column for another build of tessary-batch.exe (the code before a change, copied
# aside), timed in the same rounds, with its own ratio to the reference.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"

ROUNDS=${1:-5}
shift $(( $# > 0 ? 1 : 0 ))
PICTURES=("$@")
[ ${#PICTURES[@]} -gt 0 ] || PICTURES=(photo.png photo-lossy.webp photo-lossless.webp photo.gif webp-100000-frames.webp gif-100000-frames.gif)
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

BATCH=("$TESSARY_BUILD/tessary-batch.exe" --no-badges)
BEFORE=${TESSARY_BENCH_BEFORE:-}
pillow_first_frame() { /usr/bin/python3 -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).convert("RGB")' "$1"; }
declare -A REFERENCE=(
  [photo.png]="pngtopnm photo.png"
  [photo-lossy.webp]="dwebp -quiet photo-lossy.webp -ppm -o /dev/null"
  [photo-lossless.webp]="dwebp -quiet photo-lossless.webp -ppm -o /dev/null"
  [photo.gif]="$IM photo.gif ppm:/dev/null"
  [webp-100000-frames.webp]="pillow_first_frame webp-100000-frames.webp"
  [gif-100000-frames.gif]="pillow_first_frame gif-100000-frames.gif"
)
# A second reference, timed in the same rounds, with its own ratio.
declare -A ALSO=(
  [photo.png]="$IM photo.png ppm:/dev/null"
)
# The figures' names.
declare -A KEY=([photo.png]=png [photo-lossy.webp]=webp-lossy [photo-lossless.webp]=webp-lossless [photo.gif]=gif
  [webp-100000-frames.webp]=webp-frames [gif-100000-frames.gif]=gif-frames)
figure() { printf '%.2f (%s)' "$(printf '%s\n' "$@" | tessary_median)" "$(tessary_spread "$@")"; }  # median (range)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
header="$(printf '%-26s %22s %22s %18s' picture "tessary-batch s" "reference s" "ratio")"
[ -n "$BEFORE" ] && header+="$(printf ' %22s %18s' "before s" "before ratio")"
header+="  also: its s, ratio"
starts=()  # Wine's start (tessary_wine_start), once a round of every picture
echo "$header"
for picture in "${PICTURES[@]}"; do
  runs=("$TESSARY_BUILD/tessary-batch.exe")
  [ -n "$BEFORE" ] && runs+=("$BEFORE")
  for exe in "${runs[@]}"; do  # untimed
    wine "$exe" --no-badges --out "$(winepath -w "$WORK/out")" "$picture" >/dev/null 2>&1 || true
  done
  ours=() theirs=() ratios=() before=() before_ratios=() also=() also_ratios=()
  for round in $(seq 1 "$ROUNDS"); do
    starts+=("$(tessary_wine_start)")
    rm -rf out
    o=$(tessary_seconds wine "${BATCH[@]}" --out "$(winepath -w "$WORK/out")" "$picture")
    t=$(tessary_seconds ${REFERENCE[$picture]})
    ours+=("$o") theirs+=("$t") ratios+=("$(ratio "$o" "$t")")
    if [ -n "$BEFORE" ]; then
      rm -rf out
      b=$(tessary_seconds wine "$BEFORE" --no-badges --out "$(winepath -w "$WORK/out")" "$picture")
      before+=("$b") before_ratios+=("$(ratio "$b" "$t")")
    fi
    if [ -n "${ALSO[$picture]:-}" ]; then
      a=$(tessary_seconds ${ALSO[$picture]})
      also+=("$a") also_ratios+=("$(ratio "$o" "$a")")
    fi
  done
  key=formats.${KEY[$picture]}
  reference=$(basename "${REFERENCE[$picture]%% *}")
  [ "$reference" = pillow_first_frame ] && reference="Pillow's first frame"
  tessary_figure "$key.batch" s - "$picture: tessary-batch, the whole run" "${ours[@]}"
  tessary_figure "$key.reference" s - "$picture: $reference" "${theirs[@]}"
  tessary_figure "$key.ratio" x "$reference" "$picture: tessary-batch / $reference, the whole run" "${ratios[@]}"
  if [ -n "$BEFORE" ]; then
    tessary_figure "$key.before_ratio" x "$reference" "$picture: TESSARY_BENCH_BEFORE's build / $reference" "${before_ratios[@]}"
  fi
  if [ ${#also[@]} -gt 0 ]; then
    also_name=$(basename "${ALSO[$picture]%% *}")
    tessary_figure "$key.also" s - "$picture: $also_name" "${also[@]}"
    tessary_figure "$key.also_ratio" x "$also_name" "$picture: tessary-batch / $also_name" "${also_ratios[@]}"
  fi
  line="$(printf '%-26s %22s %22s %18s' "$picture" "$(figure "${ours[@]}")" "$(figure "${theirs[@]}")" \
    "$(figure "${ratios[@]}")")"
  [ -n "$BEFORE" ] && line+="$(printf ' %22s %18s' "$(figure "${before[@]}")" "$(figure "${before_ratios[@]}")")"
  [ ${#also[@]} -gt 0 ] && line+="  $(basename "${ALSO[$picture]%% *}"): $(figure "${also[@]}"), ratio $(figure "${also_ratios[@]}")"
  echo "$line"
done
tessary_figure formats.wine_start s - "Wine's start: tessary-batch's whole run for a 32x48 picture" "${starts[@]}"
