#!/usr/bin/env bash
# The set of a 6000x4000 JPEG at each definition and layout, in one run: the wall at scale 1 and 3 and the
# nine-grid at scale 3, in turn every round (tessary-layouts-bench.exe, which gives each road's median and range and
# the ratios round by round), with djpeg's plain decode of the same file beside it as the reference. Not part of CI.
#
#   bash bench/layouts_bench.sh [ROUNDS]      (default 9)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
ROUNDS=${1:-9}
tessary_display
tessary_bench_start tessary-layouts-bench

PICTURES=$TESSARY_BUILD/bench/pictures
picture=$PICTURES/photo_6000x4000.jpg
mkdir -p "$PICTURES"
if [ ! -s "$picture" ]; then
  log "making $picture"
  convert-im6.q16 -seed 7 -size 6000x4000 plasma:fractal -attenuate 0.4 +noise Gaussian \
    -quality 90 -sampling-factor 2x2 "$picture"
fi

djpeg_ms=()
for _ in $(seq "$ROUNDS"); do
  start=$(date +%s%N)
  djpeg -bmp "$picture" > /dev/null
  djpeg_ms+=($(( ($(date +%s%N) - start) / 1000000 )))
done
log "djpeg full decode (reference): median $(printf "%s\n" "${djpeg_ms[@]}" | tessary_median) ms ($(printf '%s\n' "${djpeg_ms[@]}" | sort -n | head -1)-$(printf '%s\n' "${djpeg_ms[@]}" | sort -n | tail -1))"
tessary_figure layouts.djpeg ms - "djpeg's full decode of the 6000x4000 JPEG" "${djpeg_ms[@]}"

out=$(wine "$TESSARY_BUILD/bench/tessary-layouts-bench.exe" "$(winepath -w "$picture")" "$ROUNDS" | tr -d '\r')
echo "$out"
# "wall x1  median   324.0 ms  (267.0-392.0)  decode 300.0 (...)  make ...  save ..." and
# "nine x3 / wall x1: median 1.220x  (0.990-1.700)"
road() {  # ROAD FIELD: "MEDIAN LOWEST HIGHEST" of the road's whole time or of one stage
  awk -v road="$1" -v field="$2" '
    index($0, road " ") == 1 && $3 == "median" {
      if (field == "road") { m = $4; r = $6 } else for (i = 1; i < NF; i++) if ($i == field) { m = $(i + 1); r = $(i + 2) }
      gsub(/[()]/, "", r); split(r, lh, "-"); print m, lh[1], lh[2]
    }' <<<"$out"
}
ratio() { awk -v road="$1" 'index($0, road " / wall x1:") == 1 { r = $8; gsub(/[()x]/, "", r); split(r, lh, "-"); m = $7; sub(/x$/, "", m); print m, lh[1], lh[2] }' <<<"$out"; }
# shellcheck disable=SC2046
{
  tessary_figure_summary layouts.wall_x1 ms - "the wall x1: decode, make, save" $(road "wall x1" road) "$ROUNDS"
  tessary_figure_summary layouts.wall_x3 ms - "the wall x3: decode, make, save" $(road "wall x3" road) "$ROUNDS"
  tessary_figure_summary layouts.nine_x3 ms - "the nine-grid x3: decode, make, save" $(road "nine x3" road) "$ROUNDS"
  for stage in decode make save; do
    tessary_figure_summary "layouts.wall_x1.$stage" ms - "the wall x1: its $stage stage" $(road "wall x1" "$stage") "$ROUNDS"
    tessary_figure_summary "layouts.wall_x3.$stage" ms - "the wall x3: its $stage stage" $(road "wall x3" "$stage") "$ROUNDS"
    tessary_figure_summary "layouts.nine_x3.$stage" ms - "the nine-grid x3: its $stage stage" $(road "nine x3" "$stage") "$ROUNDS"
  done
  tessary_figure_summary layouts.wall_x3.ratio x "the wall x1" "the wall x3 / the wall x1, round by round" $(ratio "wall x3") "$ROUNDS"
  tessary_figure_summary layouts.nine_x3.ratio x "the wall x1" "the nine-grid x3 / the wall x1, round by round" $(ratio "nine x3") "$ROUNDS"
}
