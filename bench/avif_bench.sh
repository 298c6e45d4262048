#!/usr/bin/env bash
# Benchmark of the AVIF reader through tessary-batch (one set per picture: its decoder process, the layout and the
# saved JPEG files, the whole run) against Debian's avifdec decoding the same file, in the same rounds and on the
# same processors (taskset; avifdec given as many threads, -j):
#   a 12-megapixel photo (4032 x 3024), 8 bits 4:2:0, one AV1 picture, as phones and web sites save them;
#   the same photo as a grid of 8 x 6 tiles of 504 x 504 (each an AV1 picture of its own);
#   the photo at 10 bits with nclx Display P3 (primaries 12, transfer 13, matrix 1), converted to sRGB here (avifdec
#   converts nothing).
# avifdec writes a Y4M file: its decoding with no conversion to RGB and no compression (its PNG output spends most
# of its time in zlib, which says nothing about decoding). Wine's start is timed apart: tessary-batch's whole run
# for a 32 x 48 picture, the same processors. A second table times the decoding alone: tessary-decode-bench's decode_normalised to 320 x 480
# in its decoder process (the libheif, dav1d, colour and averaging steps a set's picture goes through, its median
# of 5; bench/decode_apart_bench.cpp) against the same round's whole avifdec run.
# Not a test: times depend on the machine. Usage: bash bench/avif_bench.sh [ROUNDS]   (default 5)
# TESSARY_BENCH_CORES names the processors (taskset -c), 0-3 by default; run the whole script under the same
# taskset to keep Wine's server on them too. With TESSARY_BENCH_BEFORE naming a folder that holds another build's
# tessary-batch.exe (with its logo.bmp) and tessary-decode-bench.exe (the code before a change), those are timed
# too in every round, just before this build's, each against the same round's avifdec.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"

ROUNDS=${1:-5}
CORES=${TESSARY_BENCH_CORES:-0-3}
WORK=${TESSARY_BENCH_WORK:-$TESSARY_BUILD/avif-bench}
THREADS=$(taskset -c "$CORES" nproc)

tessary_bench_start tessary-batch tessary-decode-bench

IM=$(command -v convert-im6.q16)
mkdir -p "$WORK"
cd "$WORK"
if [ ! -f photo-p3.avif ]; then
  log "making the 12-megapixel pictures"
  "$IM" -size 4032x3024 plasma:fractal -seed 7 -attenuate 0.3 +noise Gaussian photo.png
  avifenc -j all -s 6 -y 420 --min 20 --max 30 photo.png photo.avif >/dev/null
  avifenc -j all -s 6 -y 420 --min 20 --max 30 -g 8x6 photo.png photo-grid.avif >/dev/null
  "$IM" photo.png -depth 16 PNG48:photo-16.png
  avifenc -j all -s 6 -y 420 -d 10 --min 20 --max 30 --cicp 12/13/1 photo-16.png photo-p3.avif >/dev/null
  rm -f photo.png photo-16.png
fi

median() { printf '%s\n' "$@" | tessary_median; }
run() { taskset -c "$CORES" "$@"; }
BATCHES=("$TESSARY_BUILD/tessary-batch.exe")
DECODES=("$TESSARY_BUILD/bench/tessary-decode-bench.exe")
LABELS=("")
if [ -n "${TESSARY_BENCH_BEFORE:-}" ]; then
  BATCHES=("$TESSARY_BENCH_BEFORE/tessary-batch.exe" "${BATCHES[@]}")
  DECODES=("$TESSARY_BENCH_BEFORE/tessary-decode-bench.exe" "${DECODES[@]}")
  LABELS=(" before" " after")
fi
BATCH=${BATCHES[-1]}

starts=()
for round in $(seq 1 "$ROUNDS"); do starts+=("$(tessary_wine_start taskset -c "$CORES")"); done
printf 'processors %s (%s threads); Wine'"'"'s start (tessary-batch on a 32x48 picture): %.2f s (%s)\n' "$CORES" \
  "$THREADS" "$(median "${starts[@]}")" "$(tessary_spread "${starts[@]}")"
export TESSARY_FIGURE_CORES=$CORES
tessary_figure avif.wine_start s - "Wine's start: tessary-batch's whole run for a 32x48 picture" "${starts[@]}"
declare -A KEY=([photo.avif]=single [photo-grid.avif]=grid [photo-p3.avif]=p3)
printf '%-16s %16s %16s %16s\n' picture "tessary-batch s" "avifdec s" "ratio"
for picture in photo.avif photo-grid.avif photo-p3.avif; do
  for batch in "${BATCHES[@]}"; do  # untimed
    run wine "$batch" --no-badges --out "$(winepath -w "$WORK/out")" "$picture" >/dev/null 2>&1 || true
  done
  theirs=()
  declare -A ours=() ratio=()
  for round in $(seq 1 "$ROUNDS"); do
    times=()
    for i in "${!BATCHES[@]}"; do
      rm -rf out
      times+=("$(tessary_seconds run wine "${BATCHES[$i]}" --no-badges --out "$(winepath -w "$WORK/out")" "$picture")")
      [ -f "out/$picture/bottom8.jpg" ] || { log "tessary-batch${LABELS[$i]} made nothing of $picture"; exit 1; }
    done
    rm -f reference.y4m
    a=$(tessary_seconds run avifdec -j "$THREADS" "$picture" reference.y4m)
    [ -s reference.y4m ] || { log "avifdec made nothing of $picture"; exit 1; }
    theirs+=("$a")
    for i in "${!BATCHES[@]}"; do
      ours[$i]+=" ${times[$i]}"
      ratio[$i]+=" $(awk -v a="${times[$i]}" -v b="$a" 'BEGIN { print a / b }')"
    done
  done
  for i in "${!BATCHES[@]}"; do
    # shellcheck disable=SC2086
    printf '%-16s %6.2f (%s) %6.2f (%s) %5.2f (%s)\n' "$picture${LABELS[$i]}" "$(median ${ours[$i]})" \
      "$(tessary_spread ${ours[$i]})" "$(median "${theirs[@]}")" "$(tessary_spread "${theirs[@]}")" \
      "$(median ${ratio[$i]})" "$(tessary_spread ${ratio[$i]})"
  done
  last=$(( ${#BATCHES[@]} - 1 ))
  key=avif.${KEY[$picture]}
  # shellcheck disable=SC2086
  {
    tessary_figure "$key.batch" s - "$picture: tessary-batch, the whole run" ${ours[$last]}
    tessary_figure "$key.avifdec" s - "$picture: avifdec -j $THREADS to Y4M" "${theirs[@]}"
    tessary_figure "$key.ratio" x avifdec "$picture: tessary-batch / avifdec, the whole run" ${ratio[$last]}
  }
  unset ours ratio
done
printf '%-16s %16s %16s %16s\n' picture "decoding ms" "avifdec s" "ratio"
for picture in photo.avif photo-grid.avif photo-p3.avif; do
  theirs=()
  declare -A ours=() ratio=()
  for round in $(seq 1 "$ROUNDS"); do
    times=()
    for i in "${!DECODES[@]}"; do
      t=$(run wine "${DECODES[$i]}" "$picture" --runs 5 | tr -d '\r' | sed -n 's/^child_ms //p')
      [ -n "$t" ] || { log "tessary-decode-bench${LABELS[$i]} read nothing of $picture"; exit 1; }
      times+=("$t")
    done
    rm -f reference.y4m
    a=$(tessary_seconds run avifdec -j "$THREADS" "$picture" reference.y4m)
    theirs+=("$a")
    for i in "${!DECODES[@]}"; do
      ours[$i]+=" ${times[$i]}"
      ratio[$i]+=" $(awk -v a="${times[$i]}" -v b="$a" 'BEGIN { print a / 1000 / b }')"
    done
  done
  for i in "${!DECODES[@]}"; do
    # shellcheck disable=SC2086
    printf '%-16s %6.0f (%s) %6.2f (%s) %5.2f (%s)\n' "$picture${LABELS[$i]}" "$(median ${ours[$i]})" \
      "$(tessary_spread ${ours[$i]})" "$(median "${theirs[@]}")" "$(tessary_spread "${theirs[@]}")" \
      "$(median ${ratio[$i]})" "$(tessary_spread ${ratio[$i]})"
  done
  last=$(( ${#DECODES[@]} - 1 ))
  key=avif.${KEY[$picture]}
  # shellcheck disable=SC2086
  {
    tessary_figure "$key.decode" ms - "$picture: the decoding alone in the decoder process (median of 5 a round)" ${ours[$last]}
    tessary_figure "$key.decode_ratio" x avifdec "$picture: the decoding alone / avifdec's whole run" ${ratio[$last]}
  }
  unset ours ratio
done
