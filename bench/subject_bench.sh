#!/usr/bin/env bash
# Benchmark of 智能取景 (--fit smart): what placing the frame on the subject costs a 12 MP photo beyond today's
# road (--fit crop), on one core. The photos are dlib's annotated example photos (group photos, and one of dogs
# without a face) enlarged to 12 MP (their proportions kept) with ImageMagick and saved by cjpeg at quality 90.
#   - tessary-batch --fit smart against --fit crop over all the photos in one run each, both under taskset on
#     one core, round by round; the difference per photo is the figure (Wine's start, timed apart as
#     tessary-batch's whole run for a 32 x 48 picture, is in both runs and cancels out);
#   - tessary-subject-bench: per photo, the decoder's requests alone (crop's frame averaged; the subject found;
#     the subject found, the frame chosen and averaged) and the detector alone on the 2000-pixel copy, as the
#     decoder searches it and as dlib's own search of every pyramid level whole does.
# Target: --fit smart at most 60 ms a 12 MP photo beyond --fit crop.
# Not a test: times depend on the machine. Usage: bash bench/subject_bench.sh [ROUNDS] [CORE]
# (ROUNDS defaults to 5, CORE, the one core everything runs on, to 2.)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"

ROUNDS=${1:-5}
CORE=${2:-2}
WORK=${TESSARY_BENCH_WORK:-$TESSARY_BUILD/subject-bench}
FACES=$(ls -d "$TESSARY_BUILD"/third_party/dlib-*/examples/faces | head -1)

tessary_bench_start tessary-batch tessary-subject-bench

IM=$(command -v convert-im6.q16 || command -v convert)
mkdir -p "$WORK/photos"
cd "$WORK"
if [ "$(ls photos/*.jpg 2>/dev/null | wc -l)" -eq 0 ]; then
  log "making the 12 MP photos from dlib's example photos"
  for photo in "$FACES"/*.jpg; do
    "$IM" "$photo" -filter Lanczos -resize 12000000@ ppm:- | cjpeg -quality 90 >"photos/$(basename "$photo")"
  done
fi
photos=(photos/*.jpg)
count=${#photos[@]}
win_photos=()
for p in "${photos[@]}"; do win_photos+=("$(winepath -w "$WORK/$p")"); done
win_out=$(winepath -w "$WORK/sets")
ONE=(taskset -c "$CORE")

batch() { "${ONE[@]}" wine "$TESSARY_BUILD/tessary-batch.exe" --out "$win_out" "$@" "${win_photos[@]}"; }
batch --fit smart >/dev/null 2>&1 || true  # untimed: the files in the cache
log "$count 12 MP photos, $ROUNDS rounds, core $CORE"
crop=() smart=() added=() start=()
for round in $(seq 1 "$ROUNDS"); do
  rm -rf sets
  c=$(tessary_seconds batch --fit crop)
  rm -rf sets
  s=$(tessary_seconds batch --fit smart)
  w=$(tessary_wine_start "${ONE[@]}")
  crop+=("$c") smart+=("$s") start+=("$w")
  added+=("$(awk -v s="$s" -v c="$c" -v n="$count" 'BEGIN { print (s - c) / n * 1000 }')")
done
figure() { printf '%.2f (%s)' "$(printf '%s\n' "$@" | tessary_median)" "$(tessary_spread "$@")"; }
echo "tessary-batch on one core, $count 12 MP photos, median (range) of $ROUNDS rounds:"
echo "  Wine start (a 32x48 picture): $(figure "${start[@]}") s"
echo "  --fit crop, whole run:       $(figure "${crop[@]}") s"
echo "  --fit smart, whole run:      $(figure "${smart[@]}") s"
added_ms=$(printf '%s\n' "${added[@]}" | tessary_median)
echo "  smart beyond crop, a photo:  $(figure "${added[@]}") ms"
verdict=$(awk -v a="$added_ms" 'BEGIN { print (a <= 60) ? "holds" : "does not hold" }')
echo "target: at most 60 ms a 12 MP photo beyond --fit crop: median ${added_ms} ms, $verdict"

echo
echo "tessary-subject-bench on one core, per photo, median (lowest-highest) of $ROUNDS runs, ms:"
printf '%-26s %5s %18s %20s %20s %20s %20s\n' photo faces "crop request" "subject request" "smart requests" \
  "detector alone" "dlib's whole search"
export TESSARY_FIGURE_CORES=$CORE
tessary_figure subject.wine_start s - "Wine's start: tessary-batch's whole run for a 32x48 picture" "${start[@]}"
tessary_figure subject.crop s - "--fit crop, the $count photos in one run" "${crop[@]}"
tessary_figure subject.smart s - "--fit smart, the $count photos in one run" "${smart[@]}"
tessary_figure subject.smart_beyond_crop ms - "--fit smart beyond --fit crop, a 12 MP photo" "${added[@]}"
"${ONE[@]}" wine "$TESSARY_BUILD/bench/tessary-subject-bench.exe" --runs "$ROUNDS" "${win_photos[@]}" 2>/dev/null |
  tr -d '\r' >subject-bench.txt
# Each photo's median of the runs; the figures below take the median and range over the photos.
per_photo() { awk -v k="$1" '$1 == k { print $2 }' subject-bench.txt; }
# shellcheck disable=SC2046
{
  tessary_figure subject.request.crop ms - "the decoder's crop request, over the photos (each the median of its runs)" $(per_photo crop_ms)
  tessary_figure subject.request.subject ms - "the decoder's Subject request alone, over the photos" $(per_photo subject_ms)
  tessary_figure subject.request.smart ms - "the decoder's smart requests, over the photos" $(per_photo smart_ms)
  tessary_figure subject.detector ms - "the detector alone on the search copy, over the photos" $(per_photo detect_ms)
  tessary_figure subject.detector.dlib_whole ms - "dlib's own search of every pyramid level whole, over the photos" $(per_photo whole_ms)
}
awk '
    $1 == "picture" { n = split($2, parts, "\\"); name = parts[n]; faces = $5 }
    $1 ~ /_ms$/ { f[$1] = sprintf("%.1f (%.1f-%.1f)", $2, $3, $4) }
    $1 == "whole_ms" { printf "%-26s %5s %18s %20s %20s %20s %20s\n", name, faces, f["crop_ms"], f["subject_ms"], f["smart_ms"], f["detect_ms"], f["whole_ms"] }' subject-bench.txt
